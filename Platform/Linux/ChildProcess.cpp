// A helper program run without a shell, polled from the GUI thread's pump.
#include "Platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace qel::platform {

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);  // never stalls the thread that owns it
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    closePipe();
}

int ChildProcess::start(const std::vector<std::string>& argv, const std::string& input) {
    if (pid_ > 0) return EBUSY;
    if (argv.empty()) return EINVAL;
    closePipe();
    output_.clear();
    exitCode_ = -1;
    if (!findOnPath(argv[0])) return ENOENT;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    // The input waits in a pipe of its own, written whole before the child starts: nothing
    // here waits for the child to read it.
    int in[2] = {-1, -1};
    if (!input.empty()) {
        if (pipe2(in, O_CLOEXEC) != 0) {
            const int err = errno;
            close(fds[0]);
            close(fds[1]);
            return err;
        }
        fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
        size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(in[1], input.data() + done, input.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                break;  // full (EAGAIN): the rest is left out
            }
        }
        close(in[1]);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in[0] >= 0) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (in[0] >= 0) close(in[0]);
    if (rc != 0) {
        close(fds[0]);
        return rc;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    pipe_ = fds[0];
    return 0;
}

void ChildProcess::drain() {
    char buffer[4096];
    while (pipe_ >= 0) {
        const ssize_t n = read(pipe_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            closePipe();
        } else if (errno != EINTR) {
            return;  // EAGAIN: nothing more for now
        }
    }
}

bool ChildProcess::poll() {
    drain();
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) return false;
    pid_ = -1;
    exitCode_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // What the child wrote before ending is in the pipe already; a grandchild that keeps the
    // pipe open is not waited for.
    drain();
    closePipe();
    return true;
}

void ChildProcess::closePipe() {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
}

bool findOnPath(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
    const char* path = getenv("PATH");
    if (path == nullptr) return false;
    std::string folders(path);
    size_t begin = 0;
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        begin = end + 1;
    }
    return false;
}

}  // namespace qel::platform
