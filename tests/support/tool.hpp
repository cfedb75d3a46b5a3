// What the tests of the zarn-exchange tool share: running the tool, scratch
// input files, the line the tool must print for a request, and what one of
// its renderers writes when called in process.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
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

// The tool where another user can run it, for a test run as root that must
// be someone else: the build tree may sit where that user cannot enter (a
// home of mode 700). A fresh directory that anyone may enter holds a copy of
// the tool, of the library it loads from the build tree if it loads one, and
// the test's own files, so that what the user is refused is a file itself.
class ToolAsUser {
public:
    ToolAsUser(uid_t uid, gid_t gid) : uid_(uid), gid_(gid) {
        std::string pattern = ::testing::TempDir() + "zarn_as_user_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a directory " + pattern + ": " +
                                     std::strerror(errno));
        }
        directory_ = pattern;
        tool_ = directory_ + "/zarn-exchange";
        try {
            copy(TOOL, tool_);
            if (with_library_) {
                copy(ZARN_EXCHANGE_TOOL_LIBRARY,
                     directory_ + "/" + ZARN_EXCHANGE_TOOL_LIBRARY_NAME);
            }
            chmod_or_throw(directory_);
        } catch (...) {
            remove();
            throw;
        }
        // The user may be unknown here (a user namespace that maps only
        // root), or the scratch folder closed to it: no fault of the tool.
        try {
            static_cast<void>(run({"--version"}));
        } catch (const std::runtime_error& error) {
            problem_ = error.what();
        }
    }
    ToolAsUser(const ToolAsUser&) = delete;
    ToolAsUser& operator=(const ToolAsUser&) = delete;
    ~ToolAsUser() { remove(); }

    // Why the user cannot run a program from the directory; empty when it can.
    [[nodiscard]] const std::string& problem() const { return problem_; }
    // Mode 0755: a file made here is refused or not by its own mode alone.
    [[nodiscard]] const std::string& directory() const { return directory_; }

    [[nodiscard]] ProcessResult run(const std::vector<std::string>& arguments,
                                    ProcessOptions options = {}) const {
        options.with_user(uid_, gid_);
        if (with_library_) {
            // Searched before the run path, which names the build tree.
            options.with_environment("LD_LIBRARY_PATH=" + directory_);
        }
        return run_process(tool_, arguments, options);
    }

private:
    void remove() const {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    static void chmod_or_throw(const std::string& path) {
        if (::chmod(path.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot chmod " + path + ": " + std::strerror(errno));
        }
    }
    static void copy(const std::string& from, const std::string& to) {
        std::filesystem::copy_file(from, to);
        chmod_or_throw(to);
    }

    uid_t uid_;
    gid_t gid_;
    bool with_library_ = *ZARN_EXCHANGE_TOOL_LIBRARY != '\0';
    std::string directory_;
    std::string tool_;
    std::string problem_;
};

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
