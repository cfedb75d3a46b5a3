/*
 * Starts child programs with pipes on their standard streams and gathers what they write and how
 * they end. A one-shot run builds the argument and environment vectors, starts the child with
 * posix_spawn, or with fork and exec when a user is given, closes the parent's write ends, reads
 * the pipes to their ends and then reaps the child. A co-process keeps its pipes open between
 * calls, so that lines can go in and out in turn, until finishing closes its input and takes the
 * same path of reading and reaping. The parent must drop its write ends before reading, because a
 * pipe ends only when no writer is left.
 */
#include "process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace zarn_exchange::testing {
namespace {

// For the posix_spawn family, which returns the error number instead of setting errno.
void check(int result, const char* what) {
    if (result != 0) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(result));
    }
}

// For calls that report through errno: it must still hold the failed call's value here, so callers
// that clean up first put it back.
void check_errno(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

// The message of a program that could not be started, `as` naming the user
// when one was asked for.
std::string cannot_run(const std::string& program, const std::string& as, int error) {
    return "process helper: cannot run " + program + as + ": " + std::strerror(error);
}

// Reads both pipes to their ends; either may be -1 when not captured.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    // poll skips an entry whose descriptor is negative and clears its revents, so a pipe not
    // captured needs no case of its own.
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::array<std::string*, 2> sinks{&out, &err};
    int open_count = (out_fd >= 0 ? 1 : 0) + (err_fd >= 0 ? 1 : 0);
    char buffer[4096];
    // Both pipes are served in one loop: read one after the other, a child blocked on the full
    // second pipe would never end the first.
    while (open_count > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            check_errno(errno == EINTR, "poll");
            continue;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Tests for any event, not just POLLIN: a hang-up may come alone, and the read must
            // then see the end, or the loop would spin on it.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // Takes the entry out of later polls. A read error other than EINTR ends the
                // capture just as end of file does.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

// Captures the child's output to its end, then how it ended.
ProcessResult wait_for(pid_t pid, int out_read, int err_read) {
    ProcessResult result;
    // Reading comes before waitpid: a child with more output than a pipe holds blocks in its write
    // and would never exit.
    drain(out_read, err_read, result.out, result.err);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        check_errno(errno == EINTR, "waitpid");
    }
    // Exit code 3 gives exit_status 3 and signal 0; death by SIGKILL leaves exit_status at -1 and
    // sets signal to 9.
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// The argument vector of a child: the program, then `arguments`.
std::vector<char*> child_arguments(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    // The pointers borrow the strings' own storage, so `program` and `arguments` must outlive the
    // vector unchanged. The casts only satisfy the exec interface, and the closing null marks the
    // end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// The child's environment is this one without ZARN_LOG, so that a setting
// of the person running the tests changes no result; the additions replace
// variables of the same name.
std::vector<char*> child_environment(const std::vector<std::string>& additions) {
    // Compares whole names up to the first '=': an addition "LANG=C" drops an inherited "LANG=de"
    // but keeps "LANGUAGE=de".
    const auto replaced = [&additions](std::string_view variable) {
        const std::string_view name = variable.substr(0, variable.find('='));
        if (name == "ZARN_LOG") {
            return true;
        }
        return std::ranges::any_of(additions, [name](const std::string& addition) {
            return std::string_view(addition).substr(0, addition.find('=')) == name;
        });
    };
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!replaced(*variable)) {
            environment.push_back(*variable);
        }
    }
    // Added without the filter above, so a test can still set ZARN_LOG itself. These pointers
    // borrow from `additions`, the others from environ.
    for (const auto& variable : additions) {
        environment.push_back(const_cast<char*>(variable.c_str()));
    }
    environment.push_back(nullptr);
    return environment;
}

// Starts the child with SIGPIPE at its default disposition: it must ignore
// SIGPIPE by itself, not inherit that from us. Returns posix_spawn's result.
int spawn(pid_t& pid, const std::string& program, const std::vector<char*>& argv,
          const std::vector<char*>& environment, const posix_spawn_file_actions_t& actions) {
    posix_spawnattr_t attributes;
    check(posix_spawnattr_init(&attributes), "attributes");
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    check(posix_spawnattr_setsigdefault(&attributes, &defaults), "sigdefault");
    // Without this flag posix_spawn ignores the signal set given above.
    check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF), "flags");
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

// The steps of a child run as another user, from fork to exec; a child that
// fails one sends its index and errno to the parent, which says what failed.
enum class Step : int { Stderr, Stdin, Stdout, Sigpipe, User, Exec };

// Crosses the pipe as raw bytes, which works because a forked child shares the parent's layout. It
// is small enough for the pipe to take in one piece.
struct StepFailure {
    Step step;
    int error;
};

// Ends a forked child that could not be set up, telling the parent why.
[[noreturn]] void fail(int report, Step step) noexcept {
    // errno is taken first, before the write can change it.
    const StepFailure failure{step, errno};
    // The result is dropped, as there is nobody else to tell. _exit then skips the exit handlers
    // and stdio buffers copied from the parent, which would otherwise run and flush a second time.
    static_cast<void>(::write(report, &failure, sizeof failure));
    ::_exit(127);
}

// The child of a run as another user, from fork to exec: posix_spawn cannot
// change the user. Only async-signal-safe calls from here on. `report` is
// closed by a successful exec.
[[noreturn]] void exec_as_user(const char* program, char* const* argv, char* const* envp,
                               const ProcessOptions& options, int out_write, int err_write,
                               int report) noexcept {
    if (::dup2(err_write, STDERR_FILENO) < 0) {
        fail(report, Step::Stderr);
    }
    if (options.stdin_path.empty()) {
        ::close(STDIN_FILENO);
    } else {
        const int in = ::open(options.stdin_path.c_str(), O_RDONLY);
        // open gives the lowest free descriptor, which is already 0 if the parent had it closed;
        // no copy is needed then.
        if (in < 0 || (in != STDIN_FILENO && ::dup2(in, STDIN_FILENO) < 0)) {
            fail(report, Step::Stdin);
        }
    }
    switch (options.stdout_mode) {
    case Stdout::Captured:
    case Stdout::BrokenPipe:
        // The two modes look alike here: for BrokenPipe the parent closed the reading end before
        // the fork.
        if (::dup2(out_write, STDOUT_FILENO) < 0) {
            fail(report, Step::Stdout);
        }
        break;
    case Stdout::Closed: ::close(STDOUT_FILENO); break;
    case Stdout::DevFull:
    case Stdout::ReadOnly: {
        const bool full = options.stdout_mode == Stdout::DevFull;
        const int fd = ::open(full ? "/dev/full" : "/dev/null", full ? O_WRONLY : O_RDONLY);
        if (fd < 0 || (fd != STDOUT_FILENO && ::dup2(fd, STDOUT_FILENO) < 0)) {
            fail(report, Step::Stdout);
        }
        break;
    }
    }
    // An ignored signal stays ignored across exec, so the default has to be set explicitly.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    if (::sigaction(SIGPIPE, &default_action, nullptr) != 0) {
        fail(report, Step::Sigpipe);
    }
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. The streams above were opened before this, with the parent's rights.
    if (::setgroups(0, nullptr) != 0 || ::setgid(options.user->second) != 0 ||
        ::setuid(options.user->first) != 0) {
        fail(report, Step::User);
    }
    ::execve(program, argv, envp);
    // Reached only when execve failed, since a successful one does not return.
    fail(report, Step::Exec);
}

// What a child run as another user failed to do, in words.
std::string step_failed(const StepFailure& failure, const std::string& program,
                        const ProcessOptions& options) {
    const std::string user = "user " + std::to_string(options.user->first) + ", group " +
                             std::to_string(options.user->second);
    std::string what;
    switch (failure.step) {
    case Step::Stderr: what = "set up standard error"; break;
    case Step::Stdin: what = "open " + options.stdin_path + " for standard input"; break;
    case Step::Stdout: what = "set up standard output"; break;
    case Step::Sigpipe: what = "reset SIGPIPE"; break;
    case Step::User: what = "become " + user; break;
    // Same wording as a failed posix_spawn, with the user added, for example "cannot run x as user
    // 5, group 6: " and the system's text.
    case Step::Exec: return cannot_run(program, " as " + user, failure.error);
    }
    return "process helper: cannot " + what + " to run " + program + ": " +
           std::strerror(failure.error);
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const ProcessOptions& options) {
    // Both vectors are built before any fork, because the child must not allocate memory.
    const std::vector<char*> argv = child_arguments(program, arguments);
    const std::vector<char*> environment = child_environment(options.environment);

    const Stdout stdout_mode = options.stdout_mode;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    // O_CLOEXEC keeps the original descriptors out of the child's program; the copies dup2 puts on
    // 1 and 2 do not carry the flag and stay open.
    check_errno(::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe2");
    if (stdout_mode == Stdout::Captured || stdout_mode == Stdout::BrokenPipe) {
        check_errno(::pipe2(out_pipe, O_CLOEXEC) == 0, "pipe2");
    }
    // Done before the child starts, so that its very first write finds no reader. The -1 tells
    // drain there is nothing to capture, and `out` stays empty.
    if (stdout_mode == Stdout::BrokenPipe) {
        ::close(out_pipe[0]);
        out_pipe[0] = -1;
    }
    const auto close_write_ends = [&] {
        ::close(err_pipe[1]);
        if (out_pipe[1] >= 0) {
            ::close(out_pipe[1]);
        }
    };
    // What wait_for would close, when there is no child to wait for.
    const auto close_read_ends = [&] {
        for (const int end : {out_pipe[0], err_pipe[0]}) {
            if (end >= 0) {
                ::close(end);
            }
        }
    };

    pid_t pid = 0;
    if (options.user) {
        // The child's only way to say that it failed before or at exec: a successful exec closes
        // the write end, and the read below then gets 0 bytes.
        int report[2] = {-1, -1};
        check_errno(::pipe2(report, O_CLOEXEC) == 0, "pipe2");
        pid = ::fork();
        if (pid == 0) {
            exec_as_user(program.c_str(), argv.data(), environment.data(), options, out_pipe[1],
                         err_pipe[1], report[1]);
        }
        // Saved because the close calls below may overwrite it; it means something only when fork
        // failed.
        const int fork_error = errno;
        // While the parent held a write end itself, neither the read of `report` nor the capture
        // would ever reach its end.
        close_write_ends();
        ::close(report[1]);
        if (pid < 0) {
            ::close(report[0]);
            close_read_ends();
            errno = fork_error;
            check_errno(false, "fork");
        }
        // Nothing to read once the exec has closed the reporting end.
        StepFailure failure{};
        ssize_t got = 0;
        while ((got = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
        }
        ::close(report[0]);
        // Also run when the child failed to start, so that it is reaped and the pipes are closed
        // before the throw.
        ProcessResult result = wait_for(pid, out_pipe[0], err_pipe[0]);
        if (got == static_cast<ssize_t>(sizeof failure)) {
            throw std::runtime_error(step_failed(failure, program, options));
        }
        return result;
    }

    // The child carries these actions out in the order they are added here.
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "file actions");
    if (options.stdin_path.empty()) {
        check(posix_spawn_file_actions_addclose(&actions, STDIN_FILENO), "stdin");
    } else {
        check(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdin_path.c_str(),
                                               O_RDONLY, 0),
              "stdin");
    }
    switch (stdout_mode) {
    case Stdout::Captured:
    case Stdout::BrokenPipe:
        check(posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO), "stdout");
        break;
    case Stdout::Closed:
        check(posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO), "stdout");
        break;
    case Stdout::DevFull:
        check(posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0),
              "stdout");
        break;
    case Stdout::ReadOnly:
        check(posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_RDONLY, 0),
              "stdout");
        break;
    }
    check(posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO), "stderr");

    const int spawned = spawn(pid, program, argv, environment, actions);
    posix_spawn_file_actions_destroy(&actions);
    close_write_ends();
    // With an error there is no child to reap, so the read ends are closed here instead of by
    // wait_for.
    if (spawned != 0) {
        close_read_ends();
        throw std::runtime_error(cannot_run(program, "", spawned));
    }
    return wait_for(pid, out_pipe[0], err_pipe[0]);
}

CoProcess::CoProcess(const std::string& program, const std::vector<std::string>& arguments) {
    const std::vector<char*> argv = child_arguments(program, arguments);
    const std::vector<char*> environment = child_environment({});
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    // Without O_CLOEXEC the child would hold a copy of its own input's write end and never see
    // that input end.
    for (int* ends : {in_pipe, out_pipe, err_pipe}) {
        check_errno(::pipe2(ends, O_CLOEXEC) == 0, "pipe2");
    }
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "file actions");
    check(posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO), "stdin");
    check(posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO), "stdout");
    check(posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO), "stderr");
    const int spawned = spawn(pid_, program, argv, environment, actions);
    posix_spawn_file_actions_destroy(&actions);
    for (const int end : {in_pipe[0], out_pipe[1], err_pipe[1]}) {
        ::close(end);
    }
    input_ = in_pipe[1];
    output_ = out_pipe[0];
    errors_ = err_pipe[0];
    // A constructor that throws gets no destructor call, so the parent's ends must be closed here.
    if (spawned != 0) {
        pid_ = -1;
        for (const int end : {input_, output_, errors_}) {
            ::close(end);
        }
        throw std::runtime_error(cannot_run(program, "", spawned));
    }
}

CoProcess::~CoProcess() {
    // finish() sets pid_ to -1, so a child already waited for is not waited for again.
    if (pid_ > 0) {
        static_cast<void>(finish());
    }
}

// Not const: it drives the child, whose state this object stands for.
// NOLINTNEXTLINE(readability-make-member-function-const)
void CoProcess::send(std::string_view text) {
    // A co-process that has ended makes the write fail with EPIPE, not end
    // the test with SIGPIPE.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    // The disposition belongs to the whole process, so the old one is put back both after success
    // and before the throw.
    check_errno(::sigaction(SIGPIPE, &ignore, &previous) == 0, "sigaction");
    const auto restore = [&previous] { ::sigaction(SIGPIPE, &previous, nullptr); };
    // A write may take only part: of 10 bytes, 4 may go first and the other 6 on the next turn. It
    // blocks while the pipe is full.
    while (!text.empty()) {
        const ssize_t written = ::write(input_, text.data(), text.size());
        if (written < 0 && errno != EINTR) {
            // Kept across restore(), whose sigaction call may change errno.
            const int error = errno;
            restore();
            errno = error;
            check_errno(false, "write to the co-process");
        }
        // An interrupted write returned -1; clamped to 0, it removes nothing and the same text is
        // tried again.
        text.remove_prefix(static_cast<std::size_t>(std::max<ssize_t>(written, 0)));
    }
    restore();
}

std::optional<std::string> CoProcess::read_line(std::chrono::milliseconds timeout) {
    // One deadline for the whole call, so that bytes trickling in without a line feed cannot
    // extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Looked at before the clock and the descriptor, so a line already read is handed out even
        // with a timeout of 0 or after the output has ended. From "ab\ncd" it returns "ab" and
        // keeps "cd".
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A part of a line stays in pending_ for the next call or for finish(). Less than a whole
        // millisecond left rounds down to 0 and counts as expired.
        if (left.count() <= 0 || output_ < 0) {
            return std::nullopt;
        }
        pollfd ready{output_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0) {
            check_errno(errno == EINTR, "poll");
            continue;
        }
        if (polled == 0) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got > 0) {
            pending_.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(output_);
            // The next turn still hands out a whole line if one is pending, then returns nothing;
            // finish() later skips this pipe.
            output_ = -1;
        }
    }
}

ProcessResult CoProcess::finish() {
    // End of input is what tells a child that reads to the end to stop; with it open, the wait
    // below could last forever.
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    // The members are reset as their values are handed over, since wait_for closes the descriptors
    // and reaps the child.
    ProcessResult result =
        wait_for(std::exchange(pid_, -1), std::exchange(output_, -1), std::exchange(errors_, -1));
    // These bytes were read before those just drained, so they go in front: "b\n" pending and
    // "c\n" drained give "b\nc\n".
    result.out.insert(0, pending_);
    pending_.clear();
    return result;
}

}  // namespace zarn_exchange::testing
