// Runs a program as a child process with a chosen standard output and
// captures what it writes and how it ends.
#pragma once

#include <string>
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

// Starts `program` with `arguments`, standard input on /dev/null, SIGPIPE at
// its default disposition, and waits for it.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          Stdout stdout_mode = Stdout::Captured);

}  // namespace zarn_exchange::testing
