// What the process tests of the zarn-exchange tool share: running the tool,
// scratch input files, and the line the tool must print for a request.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace zarn_exchange::testing
