// Process plumbing shared by the report and the tool: the start-up that makes
// standard output and error safe to write, writes that go through whole, and
// the system's text for an errno value. Plain POSIX calls only: no iostreams
// and no locale, so that a program's start-up stays that of a C program.
#pragma once

#include <string_view>

namespace zarn_exchange::process {

// What a write to a standard output or error that was closed at start does.
enum class ClosedOutput {
    Discard,  // succeeds, and the text goes nowhere (/dev/null)
    Fail,     // fails with EBADF, so that the program can say so
};

// To be called first in main. Each of descriptors 0, 1 and 2 that is closed
// is opened on /dev/null (for output, as `closed_output` says), so that a
// file the program opens later never becomes its standard input, output or
// error; and SIGPIPE is ignored, so that a write to a pipe whose reader has
// gone fails with EPIPE, which the program can answer, instead of killing it.
// Aborts when either cannot be done (with "fatal: cannot ignore SIGPIPE" on
// standard error for the second): the program could not keep its output
// where it belongs.
void open_standard_descriptors_and_ignore_sigpipe(
    ClosedOutput closed_output = ClosedOutput::Discard) noexcept;

// Descriptor `fd` (0, 1 or 2) was closed when the program started.
[[nodiscard]] bool was_closed_at_start(int fd) noexcept;

// Writes all of `text` to `fd`, resuming after interrupts and partial writes.
// Returns 0, or the errno of the write that failed.
int write_all(int fd, std::string_view text) noexcept;

// The system's English text for an errno value ("Broken pipe"), whatever the
// locale; "unknown error" for a value the system has no text for.
std::string_view error_text(int error_number) noexcept;

}  // namespace zarn_exchange::process
