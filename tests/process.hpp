// Runs a program as a child process with a chosen standard output and
// captures what it writes and how it ends.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarn_exchange::testing {

enum class Stdout {
    Captured,    // a pipe read to the end
    Closed,      // descriptor 1 closed at start
    BrokenPipe,  // a pipe whose reading end is already closed
    DevFull,     // /dev/full: every write fails with ENOSPC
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
// waits for it.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const ProcessOptions& options);

// The same with standard input on /dev/null.
inline ProcessResult run_process(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 Stdout stdout_mode = Stdout::Captured) {
    return run_process(program, arguments, ProcessOptions().with_stdout(stdout_mode));
}

}  // namespace zarn_exchange::testing
