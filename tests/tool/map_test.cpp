// zarn-exchange map: the grid, its windows and its data forms, from the
// library's values for every tile.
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
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "render/map.hpp"
#include "tool.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange {
namespace {

using testing::lines_of;
using testing::ScratchFile;
using testing::tool;
using Json = nlohmann::json;

// ---- map ----

// The cells of a text map: cells[row - first_row][position].
std::vector<std::vector<std::string>> grid_of(const std::string& text, std::size_t first_row = 0) {
    // Whatever follows the "row/pos" line is read as a grid row, so the text form has to end with
    // the grid. A title or legend line below it would fail the heading check and add a false row.
    // Without a "row/pos" line the result is empty, which the callers' size checks catch.
    std::vector<std::vector<std::string>> grid;
    bool in_grid = false;
    for (const std::string& line : lines_of(text)) {
        std::istringstream fields(line);
        std::string heading;
        fields >> heading;
        if (heading == "row/pos") {
            in_grid = true;
            continue;
        }
        if (!in_grid) {
            continue;
        }
        // The size is read before the new row is added, so it is the index of the row in hand:
        // with first_row 2 the first line must be headed 2 and the next 3. A skipped or repeated
        // row shows up here, though reading goes on.
        EXPECT_EQ(heading, std::to_string(first_row + grid.size()));
        grid.emplace_back();
        // Cells are split at white space, so a cell's index is its position only as long as an
        // empty position is printed as a mark such as "." and not as blanks.
        for (std::string cell; fields >> cell;) {
            grid.back().push_back(cell);
        }
    }
    return grid;
}

// Transfers start at physical 1, which is row 0, position 1. The 1472 tiles fill 23 rows of 64
// with no gap, so each cell can be checked against route_timing for its own physical tile.
TEST(MapText, DrawsTheMetricOnTheLayoutAndMarksTheTileItself) {
    const auto result = tool({"map", "--from", "90"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto lines = lines_of(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "sender delay of 53-word transfers from logical tile 90 (physical 1), K410 topology");
    // The line breaks at both ends make the search match a whole legend line, with nothing before
    // or after it.
    EXPECT_NE(result.out.find("\n=: the planner refuses: DuplicateTile (1 tile)\n"),
              std::string::npos);
    const auto grid = grid_of(result.out);
    // The size checks are fatal because the cells are indexed directly below; a short grid would
    // otherwise be read out of bounds.
    ASSERT_EQ(grid.size(), 23U);
    const Topology k410 = Topology::k410();
    for (std::size_t row = 0; row < grid.size(); ++row) {
        ASSERT_EQ(grid[row].size(), 64U) << "row " << row;
    }
    EXPECT_EQ(grid[0][1], "=");     // logical 90 itself
    EXPECT_EQ(grid[22][4], "189");  // 90 -> 136, the largest start delay
    for (std::uint16_t logical = 0; logical < K410_TILES; ++logical) {
        const std::uint16_t physical = k410_logical_to_physical(logical);
        if (logical != 90) {
            ASSERT_EQ(grid[physical / 64][physical % 64],
                      std::to_string(route_timing(1, physical).sender_delay))
                << "logical " << logical;
        }
    }
}

// The logical metric runs without --from or --to, as it describes tiles and not transfers. So no
// cell is a refusal and all 1472 are compared.
TEST(MapText, TheLogicalMetricShowsTheNumbering) {
    const auto result = tool({"map", "--metric", "logical"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto grid = grid_of(result.out);
    ASSERT_EQ(grid.size(), 23U);
    for (std::uint16_t logical = 0; logical < K410_TILES; ++logical) {
        const std::uint16_t physical = k410_logical_to_physical(logical);
        ASSERT_EQ(grid[physical / 64][physical % 64], std::to_string(logical));
    }
}

TEST(MapText, ATopologyDrawsTheRowsItUsesAndSaysWhichPositionsAreEmpty) {
    // Logical 0, 1 and 2 lie on physical 64, 66 and 2000. The unused rows between the first and
    // the last are drawn too: 31 x 64 = 1984 positions, less 3 tiles, gives the 1981 of the
    // legend.
    const ScratchFile file("64 66 2000\n");  // rows 1 and 31
    const auto result =
        tool({"map", "--to", "0", "--metric", "mux-time", "--topology", file.path()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find(".: no logical tile at this position (1981 positions)"),
              std::string::npos);
    const auto grid = grid_of(result.out, 1);
    ASSERT_EQ(grid.size(), 31U);
    EXPECT_EQ(grid[0][0], "=");  // the receiving tile itself
    // With --to the fixed tile is the receiver, so the cell's tile comes first in time_to_mux:
    // physical 66 sends to physical 64.
    EXPECT_EQ(grid[0][2], std::to_string(time_to_mux(66, 64)));
    EXPECT_EQ(grid[0][1], ".");
    // Index 30 is row 31 because the grid starts at row 1; 2000 - 31 x 64 leaves position 16.
    EXPECT_EQ(grid[30][2000 % 64], std::to_string(time_to_mux(2000, 64)));
}

TEST(MapText, DrawsATileAtTheGridsLastPosition) {
    // Physical 2047 is 31 x 64 + 63, the last cell of a grid of 32 rows. An end bound that is off
    // by one would lose the row or the cell.
    const ScratchFile file("64 2047\n");
    const auto result = tool({"map", "--metric", "logical", "--topology", file.path()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto grid = grid_of(result.out, 1);
    ASSERT_EQ(grid.size(), 31U);
    EXPECT_EQ(grid[30][63], "1");
}

// A table given directly is not checked, as the tool's topology files are:
// logical 2 lies at the first physical tile past the grid, next to logical 1
// at its last position, and logical 0 and 3 share a position. The map draws
// what lies within its grid and the lowest logical tile of a shared position,
// and says so.
TEST(MapModel, DrawsNothingPastTheGridAndTheLowestOfTilesSharingAPosition) {
    const Topology direct({5, 2047, 2048, 5, 64});
    // Both metrics are run because a shared position looks the same under the physical one: it
    // reads 5 whichever tile was chosen. The logical metric tells 0 from 3.
    for (const tool::MapMetric metric : {tool::MapMetric::Logical, tool::MapMetric::Physical}) {
        SCOPED_TRACE(tool::metric_name(metric));
        const auto map = tool::build_map(direct, metric, std::nullopt, "direct");
        ASSERT_TRUE(map);
        const std::string text = testing::written_by(
            [&map](tool::OutputBuffer& out) { tool::write_map_text(out, *map); });
        const auto grid = grid_of(text);
        // Physical 2048 would start row 32, so a count of 32 rows, 0 to 31, means that it added
        // none.
        ASSERT_EQ(grid.size(), 32U) << text;
        const bool logical = metric == tool::MapMetric::Logical;
        for (std::size_t row = 0; row < grid.size(); ++row) {
            ASSERT_EQ(grid[row].size(), 64U) << "row " << row;
            for (std::size_t position = 0; position < 64; ++position) {
                const std::size_t physical = row * 64 + position;
                const std::string expected = physical == 5      ? (logical ? "0" : "5")
                                             : physical == 64   ? (logical ? "4" : "64")
                                             : physical == 2047 ? (logical ? "1" : "2047")
                                                                : ".";
                EXPECT_EQ(grid[row][position], expected) << "physical " << physical;
            }
        }
        EXPECT_NE(text.find("\n1 position holds more than one logical tile; the lowest is shown\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\n1 logical tile lies beyond the exchange's reach (physical tiles 0 "
                            "to 2047) and is not drawn\n"),
                  std::string::npos)
            << text;
    }
}

// Each kind of refusal has its own mark, named in the legend.
struct RefusalMark {
    std::string name;
    std::uint16_t physical;
    std::string mark;
    std::string legend;
    // GoogleTest prints a parameter with this operator when a case fails; without it the report
    // would show raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const RefusalMark& c) {
        return out << c.name;
    }
};

class MapTextRefusals : public ::testing::TestWithParam<RefusalMark> {};

TEST_P(MapTextRefusals, MarkEachKindApartAndNameItsMark) {
    // Logical 0 on physical 1504 and 1 on 0: 0 -> 1 has no room for its
    // start delay.
    const ScratchFile topology("1504 0\n");
    // From physical 1504 to 0 the mux time is 114, and 111 - 114 = -3 is below the least sender
    // delay of -1.
    const auto result = tool({"map", "--from", "0", "--topology", topology.path()});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto grid = grid_of(result.out);
    ASSERT_EQ(grid.size(), 24U);
    // The row is the quotient by 64 and the position the remainder: 1504 gives row 23, position
    // 32, which is why 24 rows are drawn.
    EXPECT_EQ(grid[GetParam().physical / 64][GetParam().physical % 64], GetParam().mark);
    EXPECT_NE(result.out.find("\n" + GetParam().mark + ": " + GetParam().legend + "\n"),
              std::string::npos)
        << result.out;
}

// The name becomes part of the test's name, so it must be made of letters, digits and underscores.
// The cases are the two tiles of one topology, each refused in its own way, so each legend line
// counts 1 tile.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MapTextRefusals,
    ::testing::Values(RefusalMark{"the_origin_itself", 1504, "=",
                                  "the planner refuses: DuplicateTile (1 tile)"},
                      RefusalMark{"its_sender_delay", 0, "s",
                                  "the planner refuses: Schedule(\"sender delay\") (1 tile)"}),
    [](const auto& case_info) { return case_info.param.name; });

// One choice of --rows and --positions and the part of the grid it should give. The ranges in the
// arguments include both ends while rows and positions are counts: "2..4" is first_row 2 and rows
// 3, and "60..63" is 4 positions.
struct MapWindow {
    std::vector<std::string> arguments;
    std::size_t first_row;
    std::size_t rows;
    std::size_t first_position;
    std::size_t positions;
};

class MapTextWindow : public ::testing::TestWithParam<MapWindow> {};

// The scale's ends are those of the values drawn, not of the whole grid.
TEST_P(MapTextWindow, DrawsOnlyTheRowsAndPositionsChosen) {
    std::vector<std::string> arguments{"map", "--metric", "logical"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const auto result = tool(arguments);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto grid = grid_of(result.out, GetParam().first_row);
    ASSERT_EQ(grid.size(), GetParam().rows);
    const Topology k410 = Topology::k410();
    // 0xFFFF is above the highest logical tile of K410, 1471, so the first cell replaces it, and
    // the cells drawn settle both ends.
    std::uint16_t lowest = 0xFFFF;
    std::uint16_t highest = 0;
    for (std::size_t row = 0; row < grid.size(); ++row) {
        ASSERT_EQ(grid[row].size(), GetParam().positions);
        for (std::size_t position = 0; position < grid[row].size(); ++position) {
            // The window's offset is added back before the lookup: the first cell of row 22,
            // positions 60..63 is 22 x 64 + 60 = 1468. The lookup can be dereferenced because the
            // windows stay in the 23 rows that K410 fills.
            const auto physical = static_cast<std::uint16_t>((GetParam().first_row + row) * 64 +
                                                             GetParam().first_position + position);
            const std::uint16_t logical = *k410.logical(physical);
            EXPECT_EQ(grid[row][position], std::to_string(logical));
            lowest = std::min(lowest, logical);
            highest = std::max(highest, logical);
        }
    }
    EXPECT_NE(result.out.find("\nvalues from " + std::to_string(lowest) + " to " +
                              std::to_string(highest) + "\n"),
              std::string::npos)
        << result.out;
}

// JSON and CSV hold the tiles in the window alone, and every one of them.
TEST_P(MapTextWindow, JsonAndCsvHoldOnlyTheTilesInTheWindow) {
    const MapWindow& window = GetParam();
    // The expected set comes from filtering all the tiles by their physical place. It keeps the
    // origin 90 where the window covers it, so a refused tile must still have its object or line.
    std::set<std::uint16_t> expected;
    const Topology k410 = Topology::k410();
    for (std::uint16_t logical = 0; logical < K410_TILES; ++logical) {
        const std::uint16_t physical = *k410.physical(logical);
        if (physical / 64 >= window.first_row && physical / 64 < window.first_row + window.rows &&
            physical % 64 >= window.first_position &&
            physical % 64 < window.first_position + window.positions) {
            expected.insert(logical);
        }
    }
    for (const char* format : {"json", "csv"}) {
        std::vector<std::string> arguments{"map", "--from", "90", "--format", format};
        arguments.insert(arguments.end(), window.arguments.begin(), window.arguments.end());
        const auto result = tool(arguments);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        std::vector<std::string> lines = lines_of(result.out);
        if (std::string_view(format) == "csv") {
            ASSERT_FALSE(lines.empty());
            lines.erase(lines.begin());  // the header
        }
        std::set<std::uint16_t> shown;
        for (const std::string& line : lines) {
            // stoi stops at the first comma, which leaves the logical tile, the first CSV field.
            shown.insert(static_cast<std::uint16_t>(std::string_view(format) == "json"
                                                        ? Json::parse(line)["logical"].get<int>()
                                                        : std::stoi(line)));
        }
        // A set drops repeats, so equal sizes rule out a tile listed twice, which comparing the
        // sets alone would miss.
        EXPECT_EQ(shown.size(), lines.size()) << format;
        EXPECT_EQ(shown, expected) << format;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, MapTextWindow,
    ::testing::Values(MapWindow{{}, 0, 23, 0, 64}, MapWindow{{"--rows", "2..4"}, 2, 3, 0, 64},
                      MapWindow{{"--rows", "22", "--positions", "60..63"}, 22, 1, 60, 4},
                      MapWindow{{"--positions", "0..0", "--rows", "0..1"}, 0, 2, 0, 1}));

TEST(MapData, JsonAndCsvGiveEveryLogicalTileTheLibrarysValue) {
    const Topology k410 = Topology::k410();
    const auto json = tool({"map", "--from", "90", "--format", "json", "--metric", "mux-time"});
    ASSERT_EQ(json.exit_status, 0) << json.err;
    const auto csv = tool({"map", "--from", "90", "--format", "csv", "--metric", "mux-time"});
    ASSERT_EQ(csv.exit_status, 0) << csv.err;
    const auto objects = lines_of(json.out);
    const auto rows = lines_of(csv.out);
    // Line n of the JSON is logical n. The CSV is one line longer for its header, so its line for
    // the same tile is n + 1.
    ASSERT_EQ(objects.size(), K410_TILES);
    ASSERT_EQ(rows.size(), K410_TILES + 1U);
    EXPECT_EQ(rows[0], "logical,physical,row,position,mux_time,error");
    for (std::uint16_t logical = 0; logical < K410_TILES; ++logical) {
        const Json object = Json::parse(objects[logical]);
        const std::uint16_t physical = *k410.physical(logical);
        const std::string place = std::to_string(logical) + "," + std::to_string(physical) + "," +
                                  std::to_string(physical / 64) + "," +
                                  std::to_string(physical % 64);
        EXPECT_EQ(object["logical"], logical);
        EXPECT_EQ(object["physical"], physical);
        // The commands above give no --count, so 53 here has to be the tool's own default.
        const PlanExplanation transfer = k410.explain(90, logical, 53);
        // Both kinds of CSV line have six fields: a planned tile ends in a comma before an empty
        // error, and a refused one leaves mux_time empty. Logical 90 itself takes the second
        // branch with DuplicateTile.
        if (transfer.plan) {
            ASSERT_EQ(object["mux_time"], transfer.timing->mux_time) << logical;
            ASSERT_EQ(rows[logical + 1U],
                      place + "," + std::to_string(transfer.timing->mux_time) + ",");
        } else {
            ASSERT_EQ(object["error"], to_string(transfer.plan.error())) << logical;
            ASSERT_EQ(rows[logical + 1U], place + ",," + to_string(transfer.plan.error()));
        }
    }
}

// A refusal such as Schedule("sender delay") holds double quotes: its field
// is quoted and each quote doubled, or a CSV reader splits or ends it there.
TEST(MapData, CsvQuotesAFieldThatHoldsADoubleQuote) {
    const ScratchFile file("0 1504 2\n");
    const auto csv = tool({"map", "--to", "0", "--format", "csv", "--topology", file.path()});
    ASSERT_EQ(csv.exit_status, 0) << csv.err;
    const auto rows = lines_of(csv.out);
    ASSERT_EQ(rows.size(), 4U);
    // rows[2] is logical 1, after the header and logical 0. The raw string needs the delimiter csv
    // because its text holds a closing parenthesis followed by a quote, which would end a plain
    // one.
    EXPECT_EQ(rows[2], R"csv(1,1504,23,32,,"Schedule(""sender delay"")")csv");
}

// When the fixed tile or the count alone rules out all transfers, the command fails with no map
// rather than drawing a grid of refusals. A refusal that depends on the other tile is drawn as a
// mark instead.
TEST(Map, AnOriginOrCountThePlannerRefusesForEveryCellIsAnError) {
    const auto beyond = tool({"map", "--from", "5000"});
    EXPECT_EQ(beyond.exit_status, 1);
    EXPECT_EQ(beyond.out, "");
    EXPECT_EQ(beyond.err,
              "zarn-exchange: map: cannot plan transfers from 5000 (53 words): logical "
              "tile 5000 is not in the topology (logical 0 to 1471): Tile(5000)\n");
    const auto no_words = tool({"map", "--to", "3", "--count", "0"});
    EXPECT_EQ(no_words.exit_status, 1);
    EXPECT_EQ(no_words.err,
              "zarn-exchange: map: cannot plan transfers to 3 (0 words): count 0 is "
              "outside 1 to 4148: Count(0)\n");
}

}  // namespace
}  // namespace zarn_exchange
