#include "harness.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/registry.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define ZARN_FUZZ_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZARN_FUZZ_SANITIZED 1
#endif
#ifdef ZARN_FUZZ_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace zarn_fuzz {
namespace {

// Descriptors that outlive the redirections: the memory files the tool code
// reads and writes, and the original standard error, put back after each
// run for libFuzzer's lines. Standard input and output are put on their
// memory files once, when these are made, and stay there: neither libFuzzer
// nor the checks use them (a report goes to the original standard error),
// and each run is two system calls shorter for each.
struct Descriptors {
    int original_stderr = -1;
    int in = -1;
    int out = -1;
    int err = -1;
};

Descriptors& descriptors() {
    static Descriptors held = [] {
        Descriptors made;
        made.original_stderr = ::dup(STDERR_FILENO);
        made.in = ::memfd_create("fuzz-stdin", 0);
        made.out = ::memfd_create("fuzz-stdout", 0);
        made.err = ::memfd_create("fuzz-stderr", 0);
        if (made.original_stderr < 0 || made.in < 0 || made.out < 0 || made.err < 0 ||
            ::dup2(made.in, STDIN_FILENO) < 0 || ::dup2(made.out, STDOUT_FILENO) < 0) {
            std::perror("fuzz harness: descriptors");
            std::abort();
        }
        return made;
    }();
    return held;
}

void seek_to_start(int fd) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        std::perror("fuzz harness: lseek");
        std::abort();
    }
}

// What was written to `fd` since seek_to_start(), into `text`. The memory
// files of standard output and error are not emptied between runs (which
// would give back their pages, only for the next run to fault them in
// again): a run's output ends where its writes left the offset, and what
// lies past it is from an earlier run.
void read_written(int fd, std::string& text) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0) {
        std::perror("fuzz harness: lseek");
        std::abort();
    }
    text.resize(static_cast<std::size_t>(end));
    if (!text.empty() && ::pread(fd, text.data(), text.size(), 0) != end) {
        std::perror("fuzz harness: pread");
        std::abort();
    }
}

void write_report(std::string_view text) {
    const int fd = descriptors().original_stderr;
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void fail(std::string_view what, std::string_view detail) {
    std::string report = "property failed: ";
    report += what;
    report += '\n';
    if (!detail.empty()) {
        report += detail;
        report += '\n';
    }
    write_report(report);
    std::abort();
}

std::string shown(std::string_view bytes) {
    static constexpr std::string_view hex_digits = "0123456789abcdef";
    std::string text = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            text += "\\n";
        } else if (byte < 0x20 || byte >= 0x7F || c == '\\' || c == '"') {
            text += "\\x";
            text += hex_digits[byte >> 4];
            text += hex_digits[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text + '"';
}

namespace detail {

void redirect(std::string_view input) {
    const Descriptors& held = descriptors();
    // Standard input must end where the input does.
    if ((!input.empty() &&
         ::pwrite(held.in, input.data(), input.size(), 0) != static_cast<ssize_t>(input.size())) ||
        ::ftruncate(held.in, static_cast<off_t>(input.size())) != 0) {
        std::perror("fuzz harness: standard input");
        std::abort();
    }
    seek_to_start(held.in);
    seek_to_start(held.out);
    seek_to_start(held.err);
    if (::dup2(held.err, STDERR_FILENO) < 0) {
        std::perror("fuzz harness: dup2");
        std::abort();
    }
}

void collect(Captured& captured) {
    const Descriptors& held = descriptors();
    read_written(held.out, captured.out);
    read_written(held.err, captured.err);
    if (::dup2(held.original_stderr, STDERR_FILENO) < 0) {
        std::perror("fuzz harness: dup2");
        std::abort();
    }
}

}  // namespace detail

int run_tool(const std::vector<std::string>& arguments) {
    std::vector<std::string> owned{"zarn-exchange"};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(owned.size() + 1);
    for (std::string& argument : owned) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return zarn_exchange::tool::run_tool(static_cast<int>(owned.size()), argv.data());
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    split_lines(text, lines);
    return lines;
}

void split_lines(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear();
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
}

std::vector<std::string_view> split_fields(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> fields;
    split_fields(text, separators, fields);
    return fields;
}

void split_fields(std::string_view text, std::string_view separators,
                  std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begin = text.find_first_not_of(separators, at);
        if (begin == std::string_view::npos) {
            break;
        }
        std::size_t end = text.find_first_of(separators, begin);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        fields.push_back(text.substr(begin, end - begin));
        at = end;
    }
}

bool is_decimal(std::string_view text, std::uint64_t maximum, std::uint64_t& value,
                std::size_t max_length) {
    if (text.empty() || text.size() > max_length) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        // Checked before it can overflow: maximum is at most 32 bits.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > maximum) {
            return false;
        }
    }
    return true;
}

}  // namespace zarn_fuzz

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
#ifdef ZARN_FUZZ_SANITIZED
    // A sanitizer's report on a fault inside a captured run goes where the
    // fuzzer's own output goes, not into the memory file of standard error.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(
        static_cast<std::intptr_t>(zarn_fuzz::descriptors().original_stderr)));
#endif
    zarn_fuzz::setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer may give no buffer at all for the empty input.
    zarn_fuzz::check_input(size == 0 ? std::string_view()
                                     : std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
