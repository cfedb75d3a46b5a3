// Runs a program as a child process with a chosen standard output and
// captures what it writes and how it ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarn_exchange::testing {

enum class Stdout {
    Captured,    // a pipe read to the end
    Closed,      // descriptor 1 closed at start
    BrokenPipe,  // a pipe whose reading end is already closed
    DevFull,     // /dev/full: every write fails with ENOSPC
    ReadOnly,    // open, but for reading only: every write fails with EBADF
};

struct ProcessResult {
    int exit_status = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    Stdout stdout_mode = Stdout::Captured;
    std::string stdin_path = "/dev/null";  // empty: descriptor 0 closed at start
    std::vector<std::string> environment;  // "NAME=value", added to this process's own
    // Run as this user and group, without supplementary groups (needs root):
    // how a test running as root meets a file it may not read.
    std::optional<std::pair<uid_t, gid_t>> user;

    ProcessOptions& with_stdout(Stdout mode) {
        stdout_mode = mode;
        return *this;
    }
    ProcessOptions& with_stdin(std::string path) {
        stdin_path = std::move(path);
        return *this;
    }
    ProcessOptions& with_environment(std::string variable) {
        environment.push_back(std::move(variable));
        return *this;
    }
    ProcessOptions& with_user(uid_t uid, gid_t gid) {
        user = {uid, gid};
        return *this;
    }
};

// Starts `program` with `arguments`, SIGPIPE at its default disposition, and
// waits for it. A program that cannot be started throws std::runtime_error
// naming it, the user it was to run as, and the system's error text.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const ProcessOptions& options);

// The same with standard input on /dev/null.
inline ProcessResult run_process(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 Stdout stdout_mode = Stdout::Captured) {
    return run_process(program, arguments, ProcessOptions().with_stdout(stdout_mode));
}

// A program run with pipes on its standard input and output, for a test to
// drive it a line at a time and wait for each answer, as a co-process's
// owner does. Its standard error is read at the end.
class CoProcess {
public:
    CoProcess(const std::string& program, const std::vector<std::string>& arguments);
    CoProcess(const CoProcess&) = delete;
    CoProcess& operator=(const CoProcess&) = delete;
    ~CoProcess();

    void send(std::string_view text);
    // The next line it writes, without its line feed; nothing when no whole
    // line comes within `timeout`, or the output ends first.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);
    // Closes its input and waits for it to end: what it wrote after the
    // lines read, and how it ended.
    ProcessResult finish();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
    std::string pending_;  // read, not yet handed out
};

}  // namespace zarn_exchange::testing
