// The process plumbing of the report and the tool: whole writes and error
// texts. Its start-up (closed descriptors, SIGPIPE) is tested through the
// programs themselves, in mixed_timing_test.cpp and tool_test.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "process/process.hpp"

namespace zarn_exchange::process {
namespace {

struct ErrorTextCase {
    const char* name;
    int error_number;
    std::string_view text;
    friend std::ostream& operator<<(std::ostream& out, const ErrorTextCase& c) {
        return out << c.name;
    }
};

class ErrorText : public ::testing::TestWithParam<ErrorTextCase> {};

// The programs print these texts after their own words ("failed printing to
// stdout: Broken pipe").
TEST_P(ErrorText, IsTheSystemsEnglishTextOrUnknownError) {
    EXPECT_EQ(error_text(GetParam().error_number), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ErrorText,
    ::testing::Values(ErrorTextCase{"reader_gone", EPIPE, "Broken pipe"},
                      ErrorTextCase{"device_full", ENOSPC, "No space left on device"},
                      ErrorTextCase{"no_such_file", ENOENT, "No such file or directory"},
                      ErrorTextCase{"negative", -1, "unknown error"},
                      ErrorTextCase{"beyond_every_errno", 1 << 20, "unknown error"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A pipe both of whose ends this test closes.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read_end = ends[0];
            write_end = ends[1];
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        close_read_end();
        close_write_end();
    }
    void close_read_end() {
        if (read_end >= 0) {
            ::close(read_end);
            read_end = -1;
        }
    }
    void close_write_end() {
        if (write_end >= 0) {
            ::close(write_end);
            write_end = -1;
        }
    }
};

// Text many times a pipe's capacity, every byte of it told apart by its place.
std::string long_text() {
    std::string text;
    for (int line = 0; text.size() < std::size_t{1024} * 1024; ++line) {
        text += std::to_string(line);
        text += '\n';
    }
    return text;
}

TEST(WriteAll, DeliversEveryByteOfATextLongerThanThePipeInOrder) {
    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    std::string received;
    std::thread reader([&received, fd = pipe.read_end] {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<std::size_t>(got));
        }
    });
    const std::string text = long_text();
    const int error = write_all(pipe.write_end, text);
    pipe.close_write_end();
    reader.join();
    EXPECT_EQ(error, 0);
    EXPECT_EQ(received, text);
}

// Catches `signal` for the life of the object, without SA_RESTART: a
// blocked write that it interrupts before writing anything fails with EINTR
// instead of being restarted by the kernel, as under a program's own
// handler (a timer, a child's end).
class CaughtSignal {
public:
    explicit CaughtSignal(int signal) : signal_(signal) {
        struct sigaction catch_it {};
        catch_it.sa_handler = [](int) { caught.fetch_add(1); };
        ::sigemptyset(&catch_it.sa_mask);
        caught = 0;
        ::sigaction(signal_, &catch_it, &previous_);
    }
    CaughtSignal(const CaughtSignal&) = delete;
    CaughtSignal& operator=(const CaughtSignal&) = delete;
    ~CaughtSignal() { ::sigaction(signal_, &previous_, nullptr); }
    [[nodiscard]] static int count() { return caught.load(); }

private:
    // A signal handler reaches only a static.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
    static inline std::atomic<int> caught{0};
    int signal_;
    struct sigaction previous_ {};
};

// Fills the pipe to the last byte, so that the next write blocks before it
// writes anything. Gives what it wrote.
std::string fill(const Pipe& pipe) {
    const int flags = ::fcntl(pipe.write_end, F_GETFL);
    ::fcntl(pipe.write_end, F_SETFL, flags | O_NONBLOCK);
    std::string written;
    // Whole pages first, then single bytes into what is left of the last.
    for (const std::size_t size : {std::size_t{4096}, std::size_t{1}}) {
        const std::string chunk(size, 'f');
        while (::write(pipe.write_end, chunk.data(), chunk.size()) > 0) {
            written += chunk;
        }
    }
    ::fcntl(pipe.write_end, F_SETFL, flags);
    return written;
}

// Whether thread `tid` of this process sleeps in write(2): its syscall file
// starts with the number of the call it is blocked in.
bool blocked_in_write(pid_t tid) {
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string number;
    return syscall >> number && number == std::to_string(SYS_write);
}

TEST(WriteAll, GoesOnWhenASignalInterruptsAWriteToAFullPipe) {
    const CaughtSignal caught(SIGUSR1);
    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    const std::string before = fill(pipe);
    ASSERT_FALSE(before.empty());

    const std::string text = "written after the signal\n";
    std::atomic<pid_t> writer_tid{0};
    int error = -1;
    std::thread writer([&] {
        writer_tid = ::gettid();
        error = write_all(pipe.write_end, text);
        pipe.close_write_end();
    });
    // The pipe stays full until the handler has run, so the writer stays in
    // its first write once it is there, and that write is the one the signal
    // interrupts: a pipe drained any sooner would let it go through.
    while (writer_tid == 0 || !blocked_in_write(writer_tid)) {
        std::this_thread::yield();
    }
    ASSERT_EQ(::pthread_kill(writer.native_handle(), SIGUSR1), 0);
    while (CaughtSignal::count() == 0) {
        std::this_thread::yield();
    }

    std::string received;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipe.read_end, buffer, sizeof buffer)) > 0) {
        received.append(buffer, static_cast<std::size_t>(got));
    }
    writer.join();
    EXPECT_EQ(CaughtSignal::count(), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(received, before + text);
}

// Ignores SIGPIPE for the life of the object, as the programs do, so that a
// write to a pipe without a reader fails instead of ending the test.
class IgnoredSigpipe {
public:
    IgnoredSigpipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &previous_);
    }
    IgnoredSigpipe(const IgnoredSigpipe&) = delete;
    IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;
    ~IgnoredSigpipe() { ::sigaction(SIGPIPE, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

enum class Target { PipeWithoutReader, DevFull, ClosedDescriptor, ReadOnlyDescriptor };

struct WriteFailureCase {
    const char* name;
    Target target;
    int error;
    friend std::ostream& operator<<(std::ostream& out, const WriteFailureCase& c) {
        return out << c.name;
    }
};

class WriteAllFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteAllFailure, ReturnsTheErrnoOfTheFailedWrite) {
    const IgnoredSigpipe ignored;
    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    int fd = -1;
    switch (GetParam().target) {
    case Target::PipeWithoutReader:
        pipe.close_read_end();
        fd = pipe.write_end;
        break;
    case Target::DevFull: fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC); break;
    case Target::ClosedDescriptor:
        fd = pipe.write_end;
        pipe.close_write_end();
        break;
    case Target::ReadOnlyDescriptor: fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); break;
    }
    EXPECT_EQ(write_all(fd, "a line\n"), GetParam().error);
    if (GetParam().target == Target::DevFull || GetParam().target == Target::ReadOnlyDescriptor) {
        ::close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, WriteAllFailure,
    ::testing::Values(WriteFailureCase{"pipe_without_reader", Target::PipeWithoutReader, EPIPE},
                      WriteFailureCase{"device_full", Target::DevFull, ENOSPC},
                      WriteFailureCase{"closed", Target::ClosedDescriptor, EBADF},
                      WriteFailureCase{"read_only", Target::ReadOnlyDescriptor, EBADF}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(WriteAll, WritesNothingAndSucceedsForEmptyText) {
    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    pipe.close_read_end();
    // No write at all: with no reader, any write would fail with EPIPE.
    const IgnoredSigpipe ignored;
    EXPECT_EQ(write_all(pipe.write_end, ""), 0);
}

}  // namespace
}  // namespace zarn_exchange::process
