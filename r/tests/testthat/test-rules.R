# The binding rules shared with the Python package: every row of
# tests/bindings/rules.tsv (r/stage.sh copies it here), with the outcome that
# its "r" column states (the pytest suite reads the "python" column).

rules <- utils::read.delim(test_path("rules.tsv"), colClasses = "character", quote = "",
                           comment.char = "", na.strings = character())

rule_functions <- list(
    quantile = function(x, ...) vquantile(x, ..., names = FALSE),
    bandwidth = kernel_bw,
    kernel_density = kernel_density_at,
    kernel_mode = kernel_mode,
    window_mode = window_mode,
    weighted_window_mode = weighted_window_mode,
    leans_right = leans_right,
    mode = vmode,
    # The summary's kernel mode and bandwidth stand for the whole summary.
    summary = function(x, ...) mode_summary(x, ...)$kernel,
    # A report stands for its locations and bandwidth.
    modes = function(x, ...) {
        report <- vmodes(x, ...)
        c(report$location, attr(report, "bandwidth"))
    },
    # An interval stands for its bounds; the table's seed seeds R's generator.
    mode_interval = function(x, n_resamples = 9999L, seed = NULL, interval = "percentile", ...) {
        if (!is.null(seed)) set.seed(seed)
        type <- c(percentile = "perc", basic = "basic", bca = "bca")[[interval]]
        mode_interval(x, R = n_resamples, type = type, ...)$interval
    })

# The table's neutral argument names, where R's differ.
rule_arguments <- c(prob = "probs", bandwidth = "bw")

# The table's notation as R code: [a, b] a vector, nan/inf/true/false, ** a
# power, and the constructors of Python's kinds of input mapped to R's
# nearest (a set or generator to a list, a matrix to rbind()).
parse_notation <- function(text) {
    substitutions <- c("\\*\\*" = "^", "\\[\\]" = "numeric(0)",
                       "\\bmatrix\\(" = "rbind(", "\\b(set|generator)\\(" = "list(",
                       "\\bFloat64\\(" = "as.double(", "\\bInt64\\(" = "as.integer(",
                       "\\[" = "c(", "\\]" = ")", "\\bnan\\b" = "NaN", "\\binf\\b" = "Inf",
                       "\\btrue\\b" = "TRUE", "\\bfalse\\b" = "FALSE")
    for (pattern in names(substitutions)) {
        text <- gsub(pattern, substitutions[[pattern]], text, perl = TRUE)
    }
    eval(str2lang(text), baseenv())
}

parse_arguments <- function(text) {
    items <- trimws(strsplit(text, ";", fixed = TRUE)[[1L]])
    arguments <- list()
    for (item in items[nzchar(items)]) {
        name <- trimws(sub("=.*$", "", item))
        value <- trimws(sub("^[^=]*=", "", item))
        if (name == "missing") {
            arguments$na.rm <- switch(value, omit = TRUE, propagate = FALSE)
        } else {
            r_name <- if (name %in% names(rule_arguments)) rule_arguments[[name]] else name
            arguments[[r_name]] <- parse_notation(value)
        }
    }
    arguments
}

# The result and the messages of the package's warnings it came with: those
# of an overflow, and those about the data (`about_data`).
rule_call <- function(function_name, x, arguments) {
    messages <- character()
    about_data <- logical()
    result <- withCallingHandlers(
        do.call(rule_functions[[function_name]], c(list(x), arguments)),
        valdor_overflow_warning = function(w) {
            messages <<- c(messages, conditionMessage(w))
            about_data <<- c(about_data, FALSE)
            invokeRestart("muffleWarning")
        },
        valdor_degenerate_warning = function(w) {
            messages <<- c(messages, conditionMessage(w))
            about_data <<- c(about_data, TRUE)
            invokeRestart("muffleWarning")
        })
    if (inherits(result, "valdor_mode")) result <- c(.subset2(result, 1L), .subset2(result, 2L))
    list(value = result, messages = messages, about_data = about_data)
}

# NA and NaN told apart, bits otherwise (the sign of zero included).
same_value <- function(actual, expected) {
    if (length(actual) != length(expected)) return(FALSE)
    for (i in seq_along(expected)) {
        a <- actual[[i]]
        e <- expected[[i]]
        ok <- if (is.nan(e)) {
            is.nan(a)
        } else if (is.na(e)) {
            is.na(a) && !is.nan(a)
        } else if (is.logical(e)) {
            identical(a, e)
        } else {
            identical(as.double(a), as.double(e)) && identical(sign(1 / a), sign(1 / e))
        }
        if (!isTRUE(ok)) return(FALSE)
    }
    TRUE
}

for (i in seq_len(nrow(rules))) {
    row <- rules[i, ]
    test_that(paste("binding rule", row$id), {
        expectation <- row$r
        if (expectation == "n/a") skip("not an R case")
        x <- parse_notation(row$x)
        arguments <- parse_arguments(row$args)
        if (startsWith(expectation, "error: ")) {
            expect_error(rule_call(row$`function`, x, arguments),
                         sub("^error: ", "", expectation), fixed = TRUE,
                         class = "valdor_input_error")
            return(invisible())
        }
        parts <- strsplit(expectation, " warns ", fixed = TRUE)[[1L]]
        kind <- sub(" .*$", "", parts[[1L]])
        literal <- sub("^[^ ]* ", "", parts[[1L]])
        got <- rule_call(row$`function`, x, arguments)
        if (kind == "value") {
            expected <- parse_notation(literal)
        } else {
            expect_identical(kind, "like")
            other <- strsplit(literal, ";", fixed = TRUE)[[1L]]
            like <- arguments[names(arguments) != "na.rm"]
            extra <- parse_arguments(paste(other[-1L], collapse = ";"))
            like[names(extra)] <- extra
            expected <- rule_call(row$`function`, parse_notation(other[[1L]]), like)$value
        }
        expect_true(same_value(unname(got$value), unname(expected)),
                    info = paste(format(got$value), collapse = " "))
        expect_identical(is.logical(got$value), row$`function` == "leans_right")
        if (length(parts) > 1L) {
            expect_true(any(grepl(parts[[2L]], got$messages, fixed = TRUE)), info = got$messages)
            # An overflow warning suggests rescaling; one about the data is its own class.
            expect_true(all(got$about_data | grepl("Rescale the sample", got$messages, fixed = TRUE)))
        } else {
            expect_identical(got$messages, character())
        }
    })
}
