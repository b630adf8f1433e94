/*
 * Runs a function in a forked copy of the test process and gives back its wait status. The child
 * runs the body and exits without returning to the test; the parent holds the pid until wait() or
 * stop() collects the child, and then sets it to -1.
 */
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

void flushOutput() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

[[noreturn]] void runAndExit(const std::function<int()>& body) {
    // The fork copies the test's result too, so a failure from before it must not count as the
    // child's.
    const bool failedBefore = ::testing::Test::HasFailure();
    int code = ChildProcess::kChildThrew;
    try {
        code = body();
    } catch (const std::exception& error) {
        std::cerr << "child process " << getpid() << ": exception: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "child process " << getpid() << ": exception of an unknown type\n";
    }
    if (!failedBefore && ::testing::Test::HasFailure()) code = ChildProcess::kChildFailed;
    flushOutput();
    // _exit skips the exit handlers and static destructors copied from the parent, and flushes
    // nothing, hence the flush before it.
    _exit(code);
}

}  // namespace

ChildProcess::ChildProcess(const std::function<int()>& body) {
    // Output still buffered here would be copied into the child and written twice.
    flushOutput();
    pid_ = fork();
    if (pid_ == 0) runAndExit(body);
    if (pid_ < 0) ADD_FAILURE() << "fork: " << strerror(errno);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess::~ChildProcess() {
    if (pid_ > 0) stop(SIGKILL);
}

int ChildProcess::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {}
    if (waited < 0) ADD_FAILURE() << "waitpid " << pid_ << ": " << strerror(errno);
    // Forgotten even after a failed wait, so that the destructor cannot signal a pid since given
    // to another process.
    pid_ = -1;
    return waited > 0 ? status : -1;
}

int ChildProcess::stop(int signal) {
    if (pid_ > 0) kill(pid_, signal);
    return wait();
}

int runInChild(const std::function<int()>& body) { return ChildProcess(body).wait(); }

int exitCode(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string describeStatus(int status) {
    if (status < 0) return "no child process";
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "wait status " + std::to_string(status);
}
