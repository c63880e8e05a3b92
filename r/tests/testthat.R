library(testthat)
library(valdor)

test_check("valdor")
