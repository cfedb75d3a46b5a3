// zarn-exchange where: the logical tile on each physical tile.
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

using testing::lines_of;
using testing::ScratchFile;
using testing::tool;
using Json = nlohmann::json;

// ---- where ----

TEST(Where, GivesTheLogicalTileOfEveryPhysicalTileTheTopologyPlaces) {
    const Topology k410 = Topology::k410();
    std::vector<std::string> arguments{"where", "--format", "json"};
    for (std::uint32_t physical = 0; physical < EXCHANGE_TILES; ++physical) {
        arguments.push_back(std::to_string(physical));
    }
    const auto result = tool(arguments);
    EXPECT_EQ(result.exit_status, 1);  // K410 leaves tiles of the exchange empty
    const auto lines = lines_of(result.out);
    ASSERT_EQ(lines.size(), EXCHANGE_TILES);
    std::size_t unplaced = 0;
    for (std::uint16_t physical = 0; physical < EXCHANGE_TILES; ++physical) {
        const Json object = Json::parse(lines[physical]);
        EXPECT_EQ(object["physical"], physical);
        EXPECT_EQ(object["row"], physical / 64);
        EXPECT_EQ(object["position"], physical % 64);
        if (const auto logical = k410.logical(physical)) {
            ASSERT_EQ(object["logical"], *logical) << "physical " << physical;
        } else {
            ASSERT_TRUE(object["logical"].is_null()) << "physical " << physical;
            ++unplaced;
        }
    }
    EXPECT_EQ(unplaced, EXCHANGE_TILES - K410_TILES);
    EXPECT_EQ(lines_of(result.err).size(), unplaced);  // one message for each
}

// The last tile within the reach holds no tile of this topology; from the
// first tile past it to the largest argument, every one is beyond the reach.
// Each keeps its line on standard output, so that the lines match the tiles.
TEST(Where, UsesTheTopologyGivenAndNamesATileBeyondTheReach) {
    const ScratchFile file("7 3\n");
    const auto result =
        tool({"where", "3", "5", "2047", "2048", "4000", "65535", "--topology", file.path()});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out,
              "physical 3: logical 1, row 0, position 3\n"
              "physical 5: logical none, row 0, position 5\n"
              "physical 2047: logical none, row 31, position 63\n"
              "physical 2048: logical none, row none, position none\n"
              "physical 4000: logical none, row none, position none\n"
              "physical 65535: logical none, row none, position none\n");
    std::string expected;
    for (const char* empty : {"5", "2047"}) {
        expected += "zarn-exchange: where: physical tile ";
        expected += empty;
        expected += " holds no logical tile of the " + file.path() + " topology\n";
    }
    for (const char* beyond : {"2048", "4000", "65535"}) {
        expected += "zarn-exchange: where: physical tile ";
        expected += beyond;
        expected +=
            " is beyond the exchange's reach (physical tiles 0 to 2047), so no logical tile is "
            "placed on it\n";
    }
    EXPECT_EQ(result.err, expected);
}

// The same tiles, as arguments or on standard input, in any of the forms a
// trace prints, give the same lines in the same order, refused ones too.
struct WhereInput {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;  // standard input when there are no tile arguments
    friend std::ostream& operator<<(std::ostream& out, const WhereInput& c) {
        return out << c.name;
    }
};

class WhereInputs : public ::testing::TestWithParam<WhereInput> {};

TEST_P(WhereInputs, GiveALineForEveryTileInOrder) {
    const ScratchFile input(GetParam().input);
    for (const char* format : {"text", "json"}) {
        std::vector<std::string> arguments{"where", "--format", format};
        arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
        const auto given = tool(arguments, testing::ProcessOptions().with_stdin(input.path()));
        const auto decimal = tool({"where", "--format", format, "1412", "2000", "0", "16"});
        EXPECT_EQ(given.exit_status, 1) << given.err;
        EXPECT_EQ(given.out, decimal.out) << format;
        EXPECT_EQ(given.err, decimal.err) << format;
        EXPECT_EQ(lines_of(given.out).size(), 4U) << format;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WhereInputs,
    ::testing::Values(
        WhereInput{"hex_arguments", {"0x584", "0x7d0", "0x0", "0X10"}, ""},
        WhereInput{"mixed_arguments", {"0x584", "2000", "0", "0x10"}, ""},
        WhereInput{"standard_input_lines", {}, "0x584\n0x7d0\n0\n16\n"},
        WhereInput{"standard_input_columns", {}, "# tiles of a trace\n0x584, 2000,\n0 0x10"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A bad tile on standard input stops the run at its place, after the lines
// of the tiles before it.
TEST(Where, ABadTileOnStandardInputIsNamedAtItsLineAndColumn) {
    const ScratchFile input("0x584\n5 0xg 7\n");
    const auto result = tool({"where"}, testing::ProcessOptions().with_stdin(input.path()));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out,
              "physical 1412: logical 136, row 22, position 4\n"
              "physical 5: logical 182, row 0, position 5\n");
    EXPECT_EQ(result.err,
              "zarn-exchange: where: <stdin>:2:3: PHYSICAL \"0xg\" is not a number from 0 to "
              "65535 (decimal, or hexadecimal after 0x)\n");
}

TEST(Where, StandardInputHoldsEitherTheTopologyOrTheTiles) {
    const ScratchFile input("1412\n");
    const auto result =
        tool({"where", "--topology", "-"}, testing::ProcessOptions().with_stdin(input.path()));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("standard input cannot hold both the topology"), std::string::npos)
        << result.err;
}

// The JSON line of a tile: "row" and "position" only where the exchange
// reaches, "logical" only where the topology places a tile.
struct WhereJson {
    std::string physical;
    std::string line;
    friend std::ostream& operator<<(std::ostream& out, const WhereJson& c) {
        return out << c.physical;
    }
};

class WhereAsJson : public ::testing::TestWithParam<WhereJson> {};

TEST_P(WhereAsJson, GivesNullForWhatTheTileDoesNotHave) {
    const auto result = tool({"where", GetParam().physical, "--format", "json"});
    EXPECT_EQ(result.out, GetParam().line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, WhereAsJson,
    ::testing::Values(
        WhereJson{"1412", R"({"physical":1412,"logical":136,"row":22,"position":4})"},
        WhereJson{"2047", R"({"physical":2047,"logical":null,"row":31,"position":63})"},
        WhereJson{"2048", R"({"physical":2048,"logical":null,"row":null,"position":null})"},
        WhereJson{"65535", R"({"physical":65535,"logical":null,"row":null,"position":null})"}),
    [](const auto& case_info) { return "physical_" + case_info.param.physical; });

}  // namespace
}  // namespace zarn_exchange
