# A long evaluation stops at Ctrl-C: the density loop checks for a user
# interrupt between slices of work. The call runs in a child R process, which
# gets SIGINT half a second into it and must be gone within two seconds
# (uninterrupted, the call takes minutes).

test_that("a long density evaluation stops at a user interrupt", {
    skip_on_os("windows")
    dir <- tempfile("valdor-interrupt")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE), add = TRUE)
    pid_file <- file.path(dir, "pid")
    done_file <- file.path(dir, "done")
    code <- c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
              "library(valdor)",
              "x <- sin(seq_len(4e5))",  # unsorted, within a few bandwidths: no term is skipped
              sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(pid_file)),
              "d <- kernel_density_at(x, bw = 10)",
              sprintf("writeLines('finished', %s)", deparse(done_file)))
    script <- file.path(dir, "long.R")
    writeLines(code, script)
    system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
            stdout = FALSE, stderr = FALSE, wait = FALSE)

    alive <- function(pid) isTRUE(tools::pskill(pid, 0L))
    wait_for <- function(condition, seconds) {
        deadline <- Sys.time() + seconds
        while (!condition() && Sys.time() < deadline) Sys.sleep(0.02)
        condition()
    }
    expect_true(wait_for(function() file.exists(pid_file) && length(readLines(pid_file)) == 1L, 30))
    pid <- as.integer(readLines(pid_file))
    on.exit(if (alive(pid)) tools::pskill(pid, tools::SIGKILL), add = TRUE)
    Sys.sleep(0.5)
    expect_true(alive(pid))
    tools::pskill(pid, tools::SIGINT)
    expect_true(wait_for(function() !alive(pid), 2))
    expect_false(file.exists(done_file))
})

# A kernel mode of a million evenly spaced values (quadratic: hours) is one
# library call, which runs in a child process: SIGINT ends the script at once
# and the child is killed with it.
test_that("a long library call stops at a user interrupt and leaves nothing running", {
    skip_on_os("windows")
    skip_if_not(dir.exists("/proc/self"), "needs /proc to find the child processes")
    dir <- tempfile("valdor-interrupt")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE), add = TRUE)
    pid_file <- file.path(dir, "pid")
    done_file <- file.path(dir, "done")
    code <- c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
              "library(valdor)",
              "x <- seq(0, 1, length.out = 1e6)",
              sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(pid_file)),
              "m <- kernel_mode(x)",
              sprintf("writeLines('finished', %s)", deparse(done_file)))
    script <- file.path(dir, "long.R")
    writeLines(code, script)
    system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
            stdout = FALSE, stderr = FALSE, wait = FALSE)

    alive <- function(pid) {
        stat <- sprintf("/proc/%d/stat", pid)
        # A zombie (state Z) has ended; only its parent's wait is missing.
        file.exists(stat) && !grepl("^[0-9]+ \\(.*\\) Z", readLines(stat, warn = FALSE)[1L])
    }
    children <- function(pid) {
        stats <- Sys.glob("/proc/[0-9]*/stat")
        fields <- vapply(stats, function(f) {
            line <- tryCatch(readLines(f, warn = FALSE)[1L], error = function(e) "")
            # pid (command) state ppid ...: the command may hold blanks, so split after it.
            sub("^.*\\) [A-Za-z] ([0-9]+) .*$", "\\1", line)
        }, "")
        as.integer(sub("^/proc/([0-9]+)/stat$", "\\1", stats[fields == as.character(pid)]))
    }
    wait_for <- function(condition, seconds) {
        deadline <- Sys.time() + seconds
        while (!condition() && Sys.time() < deadline) Sys.sleep(0.02)
        condition()
    }
    expect_true(wait_for(function() file.exists(pid_file) && length(readLines(pid_file)) == 1L, 30))
    pid <- as.integer(readLines(pid_file))
    on.exit(if (alive(pid)) tools::pskill(pid, tools::SIGKILL), add = TRUE)
    expect_true(wait_for(function() length(children(pid)) > 0L, 30))  # the call's process
    child <- children(pid)
    on.exit(for (p in child) if (alive(p)) tools::pskill(p, tools::SIGKILL), add = TRUE)
    Sys.sleep(0.5)
    expect_true(alive(pid))
    tools::pskill(pid, tools::SIGINT)
    expect_true(wait_for(function() !alive(pid), 5))
    expect_true(wait_for(function() !any(vapply(child, alive, NA)), 5))
    expect_false(file.exists(done_file))
})
