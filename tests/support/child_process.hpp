#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace valdor::test {

// Runs `body` in a child process, so that a fault is reported, not fatal.
// Returns an empty string when the child exits normally with an empty result,
// else what went wrong: the result that `body` returned, or how the child
// ended (a signal, or a sanitizer's exit). With `capture_output`, whatever the
// child prints counts as a problem too.
template <class Body>
std::string in_child(Body body, bool capture_output = false) {
    int ends[2];
    if (pipe(ends) != 0) return "pipe failed";
    // Whatever the parent has buffered would otherwise be flushed by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        close(ends[0]);
        if (capture_output) {
            dup2(ends[1], STDOUT_FILENO);
            dup2(ends[1], STDERR_FILENO);
        }
        const std::string problem = body();
        std::fflush(stdout);
        std::fflush(stderr);
        if (!problem.empty()) {
            const ssize_t written = write(ends[1], problem.data(), problem.size());
            (void)written;
        }
        _exit(problem.empty() ? 0 : 1);
    }
    close(ends[1]);
    std::string reported;
    char buffer[512];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) reported.append(buffer, static_cast<std::size_t>(got));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!reported.empty()) return reported;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return std::string("killed by signal ") + std::to_string(signal) +
               (signal == SIGSEGV || signal == SIGBUS ? " (a read or write outside the sample)" : "");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exited with status " + std::to_string(WEXITSTATUS(status)) + " (see the sanitizer's report above)";
    return {};
}

}  // namespace valdor::test
