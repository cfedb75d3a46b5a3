// --topology FILE, for every command that takes one: the tables the library
// refuses and files that are not tables, named at their line and column.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tool.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

using testing::ScratchFile;
using testing::tool;

// A table the library refuses is bad input, named at the entry that breaks
// its rules, for every command that takes one.
struct RefusedTable {
    std::string text;
    std::string where_and_why;  // after "FILE:"
    friend std::ostream& operator<<(std::ostream& out, const RefusedTable& c) {
        return out << c.where_and_why;
    }
};

class ToolRefusedTopology : public ::testing::TestWithParam<RefusedTable> {};

TEST_P(ToolRefusedTopology, IsStatus2NamingFileLineColumnEntryAndRule) {
    const ScratchFile table(GetParam().text);
    const ScratchFile requests("0 1 53\n");
    for (const auto& [arguments, command] :
         {std::pair{std::vector<std::string>{"plan", "0", "1", "10"}, "plan"},
          std::pair{std::vector<std::string>{"batch", requests.path()}, "batch"},
          std::pair{std::vector<std::string>{"map", "--from", "0"}, "map"}}) {
        auto with_table = arguments;
        with_table.insert(with_table.end(), {"--topology", table.path()});
        const auto result = tool(with_table);
        EXPECT_EQ(result.exit_status, 2) << command;
        EXPECT_EQ(result.out, "") << command;
        EXPECT_EQ(result.err, "zarn-exchange: " + std::string(command) + ": topology: " +
                                  table.path() + ':' + GetParam().where_and_why + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    OutOfReachOrRepeated, ToolRefusedTopology,
    ::testing::Values(
        // Timed as physical 1952 and its phase cut to 7 bits, were it used.
        RefusedTable{"0 4000\n",
                     "1:3: entry 1: physical tile 4000 is beyond the exchange's reach "
                     "(physical tiles 0 to 2047)"},
        RefusedTable{"2047\n# the first past the reach\n  2048\n",
                     "3:3: entry 1: physical tile 2048 is beyond the exchange's reach (physical "
                     "tiles 0 to 2047)"},
        RefusedTable{"65535",
                     "1:1: entry 0: physical tile 65535 is beyond the exchange's reach "
                     "(physical tiles 0 to 2047)"},
        // Logical 0 and 1 on one tile would plan a tile sending to itself.
        RefusedTable{"0 0 1\n",
                     "1:3: entry 1: physical tile 0 is already the tile of entry 0 (at 1:1)"},
        RefusedTable{"5 6\n7\t5 # again\n",
                     "2:3: entry 3: physical tile 5 is already the tile of entry 0 (at 1:1)"}),
    [](const auto& case_info) { return "case_" + std::to_string(case_info.index); });

TEST(ToolTopologyFile, AMalformedFileIsNamedWithItsLine) {
    const ScratchFile file("0 2\n64 x66\n");
    const auto result = tool({"map", "--from", "0", "--topology", file.path()});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zarn-exchange: map: topology: " + file.path() +
                              ":2:4: \"x66\" is not a decimal number from 0 to 65535\n");
}

}  // namespace
}  // namespace zarn_exchange
