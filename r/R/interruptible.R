# Long library calls and Ctrl-C. R takes a user interrupt only between
# evaluations, and a .C() call into the library's searches has no slices to
# check between: on a flat sample (evenly spaced values) a kernel mode of a
# million values takes hours. So a call on a large sample runs in a forked
# child process (parallel::mcparallel) while this process waits for its
# result in short polls (parallel::mccollect with a timeout), where an
# interrupt is taken at once; leaving the wait any way but with the result
# kills the child and reaps it, so nothing of the call keeps running.
#
# The child runs the same code on the same bytes (the fork copies the
# process) and sends its doubles back serialized, which keeps every bit: the
# result is the direct call's. Smaller samples, and systems without fork(),
# call directly: a fork and its result's trip cost about 10 ms, what a call
# on some tens of thousands of values takes, and below that size even a
# flat sample's call ends within a second or two.

in_child_from <- 20000L  # values from which a call runs in a child

# compute(): a function of no arguments returning a double vector, the library
# call; n: the number of values it takes.
interruptible <- function(compute, n) {
    if (n < in_child_from || .Platform$OS.type != "unix") return(compute())
    in_children(list(compute))[[1L]]
}

# Each function of `computations` (no arguments, returning a double vector,
# or what `complete` accepts) run in a forked child of its own, at once; their
# values in the same order, collected in short polls. Leaving the wait any way
# but with every value (an interrupt, an error) kills the children still
# running and reaps them.
in_children <- function(computations, complete = is.double) {
    jobs <- list()
    pending <- logical()
    on.exit(for (job in jobs[pending]) {
        tools::pskill(job$pid, tools::SIGKILL)
        suppressWarnings(parallel::mccollect(job, wait = TRUE))  # reaps the child (no result)
    })
    for (compute in computations) {
        jobs <- c(jobs, list(parallel::mcparallel(compute(), silent = TRUE)))
        pending <- c(pending, TRUE)
    }
    pids <- vapply(jobs, function(job) job$pid, 0L)
    values <- vector("list", length(jobs))
    while (any(pending)) {
        got <- parallel::mccollect(jobs[pending], wait = FALSE, timeout = 0.05)
        for (pid in names(got)) {
            i <- match(as.integer(pid), pids)
            values[i] <- list(got[[pid]])
            pending[[i]] <- FALSE
        }
    }
    lapply(values, function(value) {
        if (inherits(value, "try-error")) stop(attr(value, "condition"))
        if (!complete(value)) {
            stop("the process of the library call ended without a result (out of memory?)",
                 call. = FALSE)
        }
        value
    })
}
