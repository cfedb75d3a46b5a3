// The tool's examples in README.md and in the documentation site's pages are
// run as they stand there, and the map picture under docs/ is what the tool
// draws today.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands/registry.hpp"
#include "io/exit_status.hpp"
#include "process.hpp"

namespace zarn_exchange {
namespace {

using testing::ProcessOptions;
using testing::run_process;

constexpr const char* TOOL = ZARN_EXCHANGE_TOOL_PATH;

// Binary mode keeps the bytes as they are on disk, so the comparisons below are exact. A file that
// cannot be opened gives an empty string, not an error, and the tests notice it by what they then
// fail to find in it.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Example {
    std::string command;
    std::string output;  // standard output and standard error, as a terminal shows them
};

// The "$ command" lines of every console block marked <!-- tool-example -->,
// each with the lines that follow it.
std::vector<Example> examples_of(const std::string& readme) {
    // The opening fence is part of the marker, so the HTML comment must stand on the line directly
    // above a console block. Any blank line between them leaves the block out.
    const std::string marker = "<!-- tool-example -->\n```console\n";
    std::vector<Example> examples;
    for (std::size_t at = readme.find(marker); at != std::string::npos;
         at = readme.find(marker, at)) {
        at += marker.size();
        // Without a closing fence this is npos: the block runs to the end of the text, and the
        // search from npos then ends the loop.
        const std::size_t end = readme.find("```\n", at);
        std::istringstream block(readme.substr(at, end - at));
        for (std::string line; std::getline(block, line);) {
            if (line.starts_with("$ ")) {
                examples.push_back({line.substr(2), ""});
            } else if (!examples.empty()) {
                // getline drops the newline, so it is put back to match the command's real output.
                // A block of "$ a", "x", "y" gives the command "a" with the output "x\ny\n", and a
                // command with nothing below it must print nothing.
                examples.back().output += line + "\n";
            }
        }
        at = end;
    }
    return examples;
}

// Cuts the path before its last slash: "/b/bin/tool" gives "/b/bin". The path must contain a
// slash, or the whole of it comes back.
std::string tool_folder() {
    const std::string path = TOOL;
    return path.substr(0, path.rfind('/'));
}

void expect_each_prints_what_it_shows(const std::vector<Example>& examples,
                                      const std::string& where) {
    const char* path = std::getenv("PATH");
    // The tool's folder comes first, so an example that names the tool without a path runs this
    // build ahead of an installed one. The rest of PATH stays for the shell's other commands.
    const auto options = ProcessOptions().with_environment(
        "PATH=" + tool_folder() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    for (const Example& example : examples) {
        // Both streams go into one pipe, which keeps the order they were written in. The exit
        // status is not compared, so an example may show a command that fails.
        const auto result = run_process("/bin/sh", {"-c", example.command + " 2>&1"}, options);
        EXPECT_EQ(result.out, example.output) << where << ": $ " << example.command;
    }
}

TEST(ReadmeToolExamples, PrintWhatTheReadmeShows) {
    const auto examples = examples_of(read_file(ZARN_SOURCE_DIR "/README.md"));
    // An empty list would pass the check below without running anything, so a changed marker or an
    // unread file has to fail here.
    ASSERT_GE(examples.size(), 8U) << "the README's tool examples were not found";
    expect_each_prints_what_it_shows(examples, "README.md");
}

// Every page of the site that shows the tool at work: the guides to the shell
// and to check, and the tile coordinates.
TEST(ReadmeToolExamples, PrintWhatTheSitesPagesShow) {
    const std::filesystem::path site = ZARN_SOURCE_DIR "/docs/site";
    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site)) {
        if (entry.path().extension() == ".md") {
            const auto examples = examples_of(read_file(entry.path()));
            if (!examples.empty()) {
                pages.push_back(entry.path().lexically_relative(site).string());
                expect_each_prints_what_it_shows(examples, pages.back());
            }
        }
    }
    // Directory iteration has no fixed order, and std::includes needs both ranges sorted. A page
    // added to the expected list must go in at its sorted place. Further pages with examples are
    // allowed, but a listed one that is absent fails.
    std::sort(pages.begin(), pages.end());
    const std::vector<std::string> expected = {"coordinates.md", "guides/check.md",
                                               "guides/shell.md"};
    EXPECT_TRUE(std::includes(pages.begin(), pages.end(), expected.begin(), expected.end()))
        << "the site's tool examples were not found";
}

// The README's table of exit statuses is the tool's own table, row by row.
TEST(ReadmeToolExamples, TheExitStatusTableIsTheToolsOwn) {
    const std::string readme = read_file(ZARN_SOURCE_DIR "/README.md");
    const std::string header = "| status | meaning | commands |\n|---|---|---|\n";
    const std::size_t start = readme.find(header);
    ASSERT_NE(start, std::string::npos) << "the README has no table of exit statuses";
    std::vector<std::string> rows;
    std::istringstream table(readme.substr(start + header.size()));
    // The table ends at the first line that does not start with "| ", or at the end of the text.
    for (std::string line; std::getline(table, line) && line.starts_with("| ");) {
        rows.push_back(line);
    }
    std::vector<std::string> expected;
    for (const tool::ExitStatus& status : tool::EXIT_STATUSES) {
        std::vector<std::string_view> givers;
        bool all = true;
        for (const tool::Command& command : tool::command_line().commands) {
            const bool gives = std::find(command.exit_statuses.begin(), command.exit_statuses.end(),
                                         status.status) != command.exit_statuses.end();
            // The help command is never named in a row, yet it still counts towards "all": a
            // status that every command but help gives is written as a list of names, not as
            // "all".
            if (gives && command.name != "help") {
                givers.push_back(command.name);
            }
            all = all && gives;
        }
        std::string commands = all ? "all" : "";
        // The names are joined in the order of the command table, so check and map give "check,
        // map". Nothing is added after "all".
        for (std::size_t i = 0; !all && i < givers.size(); ++i) {
            commands += (i == 0 ? "" : ", ") + std::string(givers[i]);
        }
        expected.push_back("| " + std::to_string(status.status) + " | " +
                           std::string(status.meaning) + " | " + commands + " |");
    }
    // Vectors compare in order, so the README's rows must follow the order of EXIT_STATUSES as
    // well as its wording.
    EXPECT_EQ(rows, expected);
}

TEST(ReadmeToolExamples, TheMapPictureIsTheToolsOwnOutput) {
    const auto result = run_process(TOOL, {"map", "--from", "90", "--format", "svg", "--labels"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // Comparing inside EXPECT_TRUE keeps a failure short, where EXPECT_EQ would print both
    // pictures in full.
    EXPECT_TRUE(result.out == read_file(ZARN_SOURCE_DIR "/docs/map-from-90.svg"))
        << "docs/map-from-90.svg is out of date: make it again with the command in README.md";
}

}  // namespace
}  // namespace zarn_exchange
