# A long call stops at Ctrl-C. Each test runs its call in a child Rscript,
# which gets SIGINT half a second into it and must be gone within seconds
# (uninterrupted, each call takes minutes).

# Starts an Rscript that writes its pid, evaluates `call` (R code) and then
# writes a file; the pid and whether that file exists, as functions.
start_script <- function(dir, sample, call) {
    pid_file <- file.path(dir, "pid")
    done_file <- file.path(dir, "done")
    code <- c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
              "library(valdor)",
              sprintf("x <- %s", sample),
              sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(pid_file)),
              call,
              sprintf("writeLines('finished', %s)", deparse(done_file)))
    script <- file.path(dir, "long.R")
    writeLines(code, script)
    system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
            stdout = FALSE, stderr = FALSE, wait = FALSE)
    expect_true(wait_for(function() file.exists(pid_file) && length(readLines(pid_file)) == 1L, 30))
    list(pid = as.integer(readLines(pid_file)), finished = function() file.exists(done_file))
}

wait_for <- function(condition, seconds) {
    deadline <- Sys.time() + seconds
    while (!condition() && Sys.time() < deadline) Sys.sleep(0.02)
    condition()
}

# A zombie (state Z) has ended; only its parent's wait is missing.
alive <- function(pid) {
    stat <- sprintf("/proc/%d/stat", pid)
    if (!dir.exists("/proc/self")) return(isTRUE(tools::pskill(pid, 0L)))
    file.exists(stat) && !grepl("^[0-9]+ \\(.*\\) Z", readLines(stat, warn = FALSE)[1L])
}

children <- function(pid) {
    stats <- Sys.glob("/proc/[0-9]*/stat")
    fields <- vapply(stats, function(f) {
        # A process may end between the glob and the read.
        line <- tryCatch(suppressWarnings(readLines(f, warn = FALSE)[1L]), error = function(e) "")
        # pid (command) state ppid ...: the command may hold blanks, so split after it.
        sub("^.*\\) [A-Za-z] ([0-9]+) .*$", "\\1", line)
    }, "")
    as.integer(sub("^/proc/([0-9]+)/stat$", "\\1", stats[fields == as.character(pid)]))
}

# Runs `call` on `sample` in a child Rscript, sends it SIGINT half a second
# into the call and expects it gone within `seconds`, unfinished. With
# `children` > 0, the call's own processes (at least that many, found by
# /proc once started) must be gone too.
expect_interrupted <- function(sample, call, seconds, children = 0L) {
    dir <- tempfile("valdor-interrupt")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE), add = TRUE)
    run <- start_script(dir, sample, call)
    on.exit(if (alive(run$pid)) tools::pskill(run$pid, tools::SIGKILL), add = TRUE)
    child <- integer()
    if (children > 0L) {
        expect_true(wait_for(function() length(children(run$pid)) >= children, 60))
        child <- children(run$pid)
        on.exit(for (p in child) if (alive(p)) tools::pskill(p, tools::SIGKILL), add = TRUE)
    }
    Sys.sleep(0.5)
    expect_true(alive(run$pid))
    tools::pskill(run$pid, tools::SIGINT)
    expect_true(wait_for(function() !alive(run$pid), seconds))
    expect_true(wait_for(function() !any(vapply(child, alive, NA)), seconds))
    expect_false(run$finished())
}

# Unsorted, within a few bandwidths: no term is skipped.
long_unsorted <- "sin(seq_len(4e5))"
# Evenly spaced: nearly every value is a candidate (quadratic: hours).
long_even <- "seq(0, 1, length.out = 1e6)"

test_that("a long density evaluation stops at a user interrupt between slices", {
    skip_on_os("windows")
    expect_interrupted(long_unsorted, "d <- kernel_density_at(x, bw = 10)", 2)
})

# kernel_mode(workers = N) computes the candidates' densities in slices with
# an interrupt check between two (in this process where there is no fork()).
test_that("the candidates' densities stop at a user interrupt between slices", {
    skip_on_os("windows")
    expect_interrupted(long_unsorted, paste("d <- valdor:::ranked_densities(x, 10, seq_along(x) - 1L,",
                                            "rep(Inf, length(x)), 4L, -Inf)"), 2)
})

# One library call runs in a child process: SIGINT ends the script at once and
# the child with it. With workers, the densities run in forked processes, each
# of which must end too.
test_that("a long library call stops at a user interrupt and leaves nothing running", {
    skip_on_os("windows")
    skip_if_not(dir.exists("/proc/self"), "needs /proc to find the child processes")
    expect_interrupted(long_even, "m <- kernel_mode(x)", 5, children = 1L)
    # With workers the densities' processes start once the candidates are listed: on 2 * 10^5
    # evenly spaced values that takes a second (on 10^6, half a minute, too long for a loaded
    # machine), and their densities half a minute more.
    expect_interrupted("seq(0, 1, length.out = 2e5)", "m <- kernel_mode(x, workers = 2)", 5, children = 2L)
    # On evenly spaced values no bound tells the densities apart and the weighted report computes
    # every value's: minutes at 2 * 10^5 values.
    expect_interrupted("seq(0, 1, length.out = 2e5)", "m <- vmodes(x, weights = rep(2, length(x)))", 5,
                       children = 1L)
})
