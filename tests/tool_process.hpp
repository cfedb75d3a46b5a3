// What the process tests of the zarn-exchange tool share: running the tool,
// scratch input files, the line the tool must print for a request, and what
// one of its renderers writes when called in process.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output.hpp"
#include "process.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange::testing {

inline constexpr const char* TOOL = ZARN_EXCHANGE_TOOL_PATH;

inline ProcessResult tool(const std::vector<std::string>& arguments,
                          const ProcessOptions& options = {}) {
    return run_process(TOOL, arguments, options);
}

// A file in the test's scratch folder, removed at the end of the test.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& content) {
        static int serial = 0;
        path_ = ::testing::TempDir() + "zarn_tool_" + std::to_string(::getpid()) + "_" +
                std::to_string(serial++);
        std::ofstream(path_, std::ios::binary) << content;
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { std::remove(path_.c_str()); }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The text line that batch prints for a request, from the library itself,
// without its line feed.
inline std::string line_of(const Topology& topology, std::uint16_t sender, std::uint16_t receiver,
                           std::uint32_t count) {
    const auto plan = topology.point_to_point(sender, receiver, count);
    if (!plan) {
        return std::to_string(sender) + "->" + std::to_string(receiver) +
               " error=" + to_string(plan.error());
    }
    const std::string line(format_transfer_line(sender, *topology.physical(sender), receiver,
                                                *topology.physical(receiver), *plan)
                               .view());
    return line.substr(0, line.size() - 1);
}

// What `write` (given a tool::Output) writes, read back from a file in memory.
template <typename Write>
std::string written_by(Write write) {
    const int fd = ::memfd_create("written_by", MFD_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "no file in memory";
        return {};
    }
    {
        tool::Output out(fd);
        write(out);
        EXPECT_TRUE(out.flush());
    }
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    ::close(fd);
    return text;
}

}  // namespace zarn_exchange::testing
