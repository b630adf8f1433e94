#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

// A forked child process that runs body and ends with _exit(body's result), so that no
// destructor of the parent's objects and no test end runs twice. An exception that
// leaves body is printed and ends the child with kChildThrew; a test failure recorded
// in the child (an EXPECT) ends it with kChildFailed. Standard output is flushed before
// the fork, so the child does not write the parent's pending output again, and in the
// child before it ends. A fork or wait that fails is a failure of the test.
class ChildProcess {
public:
    static constexpr int kChildThrew = 250;
    static constexpr int kChildFailed = 251;

    explicit ChildProcess(const std::function<int()>& body);
    // Kills and reaps a child not yet waited for.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    // False when fork failed.
    bool started() const { return pid_ > 0; }

    // The child's process id, or -1 once it has been waited for.
    pid_t pid() const { return pid_; }

    // Waits for the child to end: its wait status, or -1 when there is no child to wait for.
    int wait();

    // Sends signal, then waits as wait() does.
    int stop(int signal);

private:
    pid_t pid_ = -1;
};

// Runs body in a child process and waits for it: the child's wait status, or -1 when
// no child could be started.
int runInChild(const std::function<int()>& body);

// The exit code of a wait status, or -1 when the child did not exit by itself.
int exitCode(int status);

// What a wait status says, for failure messages: "exit code 3", "signal 9 (Killed)".
std::string describeStatus(int status);
