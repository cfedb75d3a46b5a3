// What the tests of the zarn-exchange tool share: running the tool, scratch
// input files, the line the tool must print for a request, and what one of
// its renderers writes when called in process.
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
#include "text/output_buffer.hpp"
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

// The plan line as the report prints it, written out independently of the
// library's formatter: rows given as their words before the zero fill.
inline std::string plan_line(int sender, int sender_physical, int receiver, int receiver_physical,
                             std::vector<std::uint32_t> sender_row,
                             std::vector<std::uint32_t> receiver_row) {
    const auto row = [](std::vector<std::uint32_t> words) {
        words.resize(9, 0);
        std::string text = "[";
        for (std::size_t i = 0; i < words.size(); ++i) {
            char word[16];
            std::snprintf(word, sizeof word, "%s%08x", i == 0 ? "" : ", ", words[i]);
            text += word;
        }
        return text + "]";
    };
    return std::to_string(sender) + "(" + std::to_string(sender_physical) + ")->" +
           std::to_string(receiver) + "(" + std::to_string(receiver_physical) +
           ") sender=" + row(std::move(sender_row)) + " receiver=" + row(std::move(receiver_row));
}

// The receiver row of every plan of 53 words to a tile in row 0.
inline const std::vector<std::uint32_t> RECEIVER_53 = {
    0x00000001, 0x41800003, 0x641C0000, 0x61980000, 0x64000640, 0x40A00038, 0x43A00000};


// What `write` (given a tool::OutputBuffer) writes.
template <typename Write>
std::string written_by(Write write) {
    tool::StringOutput out;
    write(out);
    EXPECT_FALSE(out.failed());
    return out.text();
}

}  // namespace zarn_exchange::testing
