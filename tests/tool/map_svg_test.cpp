// The map's SVG, read back as XML: left out of libc++ builds, as Debian's
// pugixml is built for libstdc++ alone.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "render/map.hpp"
#include "tool.hpp"

namespace zarn_exchange {
namespace {

using testing::ScratchFile;
using testing::tool;

TEST(MapSvg, IsWellFormedXmlWithOneCellPerTileAndHoverTexts) {
    const auto result = tool({"map", "--from", "90", "--format", "svg"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    pugi::xml_document svg;
    const auto parsed = svg.load_string(result.out.c_str());
    ASSERT_TRUE(parsed) << parsed.description() << " at byte " << parsed.offset;
    EXPECT_STREQ(svg.document_element().name(), "svg");
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='tile']").size(), 1472U);
    EXPECT_EQ(
        svg.select_nodes(
               "/svg/g[@class='tile']/title[text()='logical 136, physical 1412: sender delay 189']")
            .size(),
        1U);
    EXPECT_EQ(
        svg.select_nodes(
               "/svg/g[@class='tile']/title[text()='logical 90, physical 1: the planner refuses: DuplicateTile (the sending tile)']")
            .size(),
        1U);
    const std::string title = svg.select_node("/svg/title").node().child_value();
    EXPECT_EQ(title,
              "sender delay of 53-word transfers from logical tile 90 (physical 1), K410 topology");
    EXPECT_EQ(svg.select_nodes("//linearGradient/stop").size(),
              9U);  // the colour scale of the legend
}

// The picture is as wide as the lines of text written from its left margin
// need, however narrow the window: at least half an em a character, a lower
// bound for the letters and digits of the picture's fonts.
class MapSvgWidth : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(MapSvgWidth, HoldsItsTitleAndNotes) {
    std::vector<std::string> arguments{"map", "--format", "svg"};
    arguments.insert(arguments.end(), GetParam().begin(), GetParam().end());
    const auto result = tool(arguments);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    pugi::xml_document svg;
    ASSERT_TRUE(svg.load_string(result.out.c_str()));
    const double width = svg.document_element().attribute("width").as_double();
    for (const pugi::xpath_node& text : svg.select_nodes("/svg/text[@font-size]")) {
        const double size = text.node().attribute("font-size").as_double();
        const double x = text.node().attribute("x").as_double();
        const std::string shown = text.node().child_value();
        EXPECT_GE(width, x + 0.5 * size * static_cast<double>(shown.size())) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, MapSvgWidth,
    ::testing::Values(std::vector<std::string>{"--from", "90", "--rows", "0..1", "--positions",
                                               "0..3"},
                      std::vector<std::string>{"--to", "1000", "--metric", "displacement",
                                               "--positions", "5", "--count", "4148"},
                      std::vector<std::string>{"--metric", "logical", "--positions", "0..63"}));

// Every character XML must escape, a control byte (which XML 1.0 cannot hold
// at all), a letter beyond ASCII and a byte that is not UTF-8, in the file
// name; quotes in the planner's refusals. A lenient parser takes a bare '&',
// so the escaped text itself is what is checked.
TEST(MapSvg, EscapesTheTopologyFileNameAndTheRefusals) {
    const ScratchFile file("0 1504 2\n");
    const std::string odd_name = file.path() + "&<>'\"\x01\xc3\xa9\xff";
    ASSERT_EQ(std::rename(file.path().c_str(), odd_name.c_str()), 0);
    const auto result = tool({"map", "--to", "0", "--format", "svg", "--topology", odd_name});
    std::rename(odd_name.c_str(), file.path().c_str());
    ASSERT_EQ(result.exit_status, 0) << result.err;

    const std::string shown_name = file.path() + "&amp;&lt;&gt;&apos;&quot;\\x01\xc3\xa9\\xff";
    EXPECT_NE(result.out.find("<title>sender delay of 53-word transfers to logical tile 0 "
                              "(physical 0), " +
                              shown_name + " topology</title>\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("<title>logical 1, physical 1504: the planner refuses: "
                              "Schedule(&quot;sender delay&quot;)</title>"),
              std::string::npos);
    // Well-formed UTF-8 (dumping a JSON string checks it strictly), with no
    // byte XML 1.0 refuses.
    EXPECT_NO_THROW(static_cast<void>(nlohmann::json(result.out).dump()));
    EXPECT_EQ(
        std::ranges::count_if(
            result.out, [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }),
        0);

    pugi::xml_document svg;
    ASSERT_TRUE(svg.load_string(result.out.c_str()));
    const std::string title = svg.select_node("/svg/title").node().child_value();
    EXPECT_TRUE(title.ends_with(file.path() + "&<>'\"\\x01\xc3\xa9\\xff topology")) << title;
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='tile']").size(), 3U);
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='empty']").size(), 24U * 64U - 3U);  // rows 0 to 23
}

// The picture the explorer draws carries each cell's value or refusal in
// data-value; a refusal of a custom table holds quotes (K410 gives none), and
// an unescaped one would end the attribute early and break the markup.
TEST(MapSvg, DataAttributesEscapeARefusal) {
    const Topology table({0, 1504, 2});
    const auto map = tool::build_map(table, tool::MapMetric::SenderDelay,
                                     tool::MapOrigin{.from = false, .logical = 0, .count = 53},
                                     "table");
    ASSERT_TRUE(map);
    const std::string text = testing::written_by(
        [&map](tool::OutputBuffer& out) { tool::write_map_svg(out, *map, false, true); });
    EXPECT_NE(text.find(" data-value=\"Schedule(&quot;sender delay&quot;)\""), std::string::npos);

    pugi::xml_document svg;
    const auto parsed = svg.load_string(text.c_str());
    ASSERT_TRUE(parsed) << parsed.description() << " at byte " << parsed.offset;
    std::vector<std::string> values;
    for (const auto& cell : svg.select_nodes("/svg/g[@class='tile']")) {
        values.emplace_back(cell.node().attribute("data-value").value());
    }
    EXPECT_EQ(values,
              (std::vector<std::string>{"DuplicateTile", "140", "Schedule(\"sender delay\")"}));
}

// A table given directly is not checked: logical 2 lies at the first physical
// tile past the grid, logical 1 at its last position, logical 0 and 3 share
// a position. Every cell drawn lies inside the picture.
TEST(MapSvg, DrawsNothingPastTheGridAndTheLowestOfTilesSharingAPosition) {
    const Topology direct({5, 2047, 2048, 5, 64});
    const auto map = tool::build_map(direct, tool::MapMetric::Logical, std::nullopt, "direct");
    ASSERT_TRUE(map);
    const std::string text = testing::written_by(
        [&map](tool::OutputBuffer& out) { tool::write_map_svg(out, *map, true); });
    pugi::xml_document svg;
    ASSERT_TRUE(svg.load_string(text.c_str()));
    std::vector<std::string> titles;
    for (const auto& title : svg.select_nodes("/svg/g[@class='tile']/title")) {
        titles.emplace_back(title.node().child_value());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "logical 0, physical 5: logical tile 0 (2 logical tiles here)",
                          "logical 4, physical 64: logical tile 4",
                          "logical 1, physical 2047: logical tile 1"}));
    const double width = svg.document_element().attribute("width").as_double();
    const double height = svg.document_element().attribute("height").as_double();
    for (const auto& cell : svg.select_nodes("/svg/g/rect")) {
        const pugi::xml_node rect = cell.node();
        EXPECT_LE(rect.attribute("x").as_double() + rect.attribute("width").as_double(), width);
        EXPECT_LE(rect.attribute("y").as_double() + rect.attribute("height").as_double(), height);
    }
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='empty']").size(), 32U * 64U - 3U);
}

TEST(MapSvg, ATwoValuedMetricGetsTwoColoursAndLabelsShowTheValues) {
    const auto result =
        tool({"map", "--from", "90", "--format", "svg", "--metric", "direction", "--labels"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    pugi::xml_document svg;
    ASSERT_TRUE(svg.load_string(result.out.c_str()));
    EXPECT_EQ(svg.select_nodes("//linearGradient").size(), 0U);
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='legend']").size(), 2U);
    std::set<std::string> fills;
    for (const auto& cell : svg.select_nodes("/svg/g[@class='tile']/rect")) {
        fills.insert(cell.node().attribute("fill").value());
    }
    EXPECT_EQ(fills.size(), 3U);  // two directions and the refused tile itself
    // 90 -> 136 goes in direction 1, and its cell says so.
    const auto cell = svg.select_node(
        "/svg/g[@class='tile'][title='logical 136, physical 1412: direction 1: positive displacement']");
    ASSERT_TRUE(cell);
    EXPECT_STREQ(cell.node().select_node("text[@class='value']").node().child_value(), "1");
}

}  // namespace
}  // namespace zarn_exchange
