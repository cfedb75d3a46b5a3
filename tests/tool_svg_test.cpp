// The map's SVG, read back as XML: left out of libc++ builds, as Debian's
// pugixml is built for libstdc++ alone.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <set>
#include <string>

#include "tool_process.hpp"

namespace zarn_exchange {
namespace {

using testing::ScratchFile;
using testing::tool;

// The title checked below shows the defaults: the sender delay, for transfers of 53 words. K410
// fills 23 rows of 64 positions, so the map must hold 23 x 64 = 1472 tile groups. A parse failure
// ends the test with pugixml's reason and byte offset, since the queries after it need a whole
// document.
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
    // The origin is still drawn as a tile and counts among the 1472; its hover text carries the
    // planner's refusal where the other cells have a delay.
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

// The name gains the characters XML has predefined entities for. The parser turns entities back,
// so the title must end with the very name given. The file gets its first name back before any
// assertion can leave the test, because ScratchFile removes only the path it made.
TEST(MapSvg, EscapesTheTopologyFileName) {
    const ScratchFile file("0 1504 2\n");
    const std::string odd_name = file.path() + "&<'\">";
    std::rename(file.path().c_str(), odd_name.c_str());
    const auto result = tool({"map", "--to", "0", "--format", "svg", "--topology", odd_name});
    std::rename(odd_name.c_str(), file.path().c_str());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    pugi::xml_document svg;
    ASSERT_TRUE(svg.load_string(result.out.c_str()));
    const std::string title = svg.select_node("/svg/title").node().child_value();
    EXPECT_TRUE(title.ends_with(odd_name + " topology")) << title;
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='tile']").size(), 3U);
    // Physical 1504 is 23 x 64 + 32, so the drawing reaches row 23: 1536 cells, less the three
    // tiles.
    EXPECT_EQ(svg.select_nodes("/svg/g[@class='empty']").size(), 24U * 64U - 3U);  // rows 0 to 23
}

TEST(MapSvg, ATwoValuedMetricGetsTwoColoursAndLabelsShowTheValues) {
    const auto result =
        tool({"map", "--from", "90", "--format", "svg", "--metric", "direction", "--labels"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    pugi::xml_document svg;
    ASSERT_TRUE(svg.load_string(result.out.c_str()));
    // Each of the two directions has its own legend entry, so there is no gradient to define.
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
