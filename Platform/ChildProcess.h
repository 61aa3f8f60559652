// A helper program run without a shell, polled from the GUI thread's pump.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace qel::platform {

// Runs argv[0] (looked up on PATH) with exactly the given arguments: no shell ever sees them,
// so names with blanks, quotes or '$' reach the program as they are. Standard input reads the
// input given to start (up to what a pipe holds, 64 KiB; Linux only, Windows refuses input with
// ENOTSUP), or /dev/null when there is none; standard output is captured; standard error is
// inherited.
// Nothing here waits for the program: poll() reads what has arrived and reaps the child once
// it has ended. Thread rule: one thread (the one that started it).
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is killed (SIGKILL: the owner never waits on it) and reaped.
    ~ChildProcess();

    // 0, or the errno of the failure (no second start while one runs: EBUSY). A program that
    // is not on PATH fails here with ENOENT.
    int start(const std::vector<std::string>& argv, const std::string& input = std::string());
    // Reads the output that has arrived; true once the child has ended and was reaped.
    bool poll();
    bool running() const { return pid_ > 0; }
    // Exit status of the ended child; -1 when a signal ended it.
    int exitCode() const { return exitCode_; }
    const std::string& output() const { return output_; }

private:
    void drain();
    void closePipe();

    pid_t pid_ = -1;
    int pipe_ = -1;
    int exitCode_ = -1;
    std::string output_;
};

// True when an executable file of that name is in a folder of PATH.
bool findOnPath(const std::string& name);

}  // namespace qel::platform
