// The map as an SVG picture: one cell per tile with its logical number,
// coloured on a scale with a legend, and a hover text per cell.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "tile_map.hpp"

namespace zarn_exchange::tool {
namespace {

// Quotes are escaped too, so the result fits both element text and attribute values. Bytes from
// 0x80 up pass unchanged, because the comparison is made on the unsigned value, and UTF-8
// characters stay whole. A line feed becomes '?'.
std::string xml_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Control characters other than tab are not allowed in XML 1.0.
            out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') ? '?' : c;
        }
    }
    return out;
}

// A perceptually even scale from dark blue-violet through green to yellow.
constexpr std::array<std::array<int, 3>, 9> SCALE{{
    {68, 1, 84}, {71, 44, 122}, {59, 81, 139}, {44, 113, 142}, {33, 144, 141},
    {39, 173, 129}, {92, 200, 99}, {170, 220, 50}, {253, 231, 37},
}};

// Blends linearly between neighbouring entries of SCALE. With nine entries, 0.5 becomes 4.0, which
// is exactly entry 4, {33, 144, 141}, written "#21908d".
std::string colour_at(double t) {
    t = std::clamp(t, 0.0, 1.0) * static_cast<double>(SCALE.size() - 1);
    // At t = 1 the scaled value is 8, but low stops at 7, so that low + 1 stays inside the table;
    // mix is then 1 and the last colour comes out unblended.
    const auto low = std::min(static_cast<std::size_t>(t), SCALE.size() - 2);
    const double mix = t - static_cast<double>(low);
    // Room for '#', six digits and the terminator. That is enough because a blend of two channels
    // stays within 0 to 255, two hex digits each.
    char text[8];
    int channels[3];
    for (std::size_t i = 0; i < 3; ++i) {
        channels[i] = static_cast<int>(std::lround(static_cast<double>(SCALE[low][i]) * (1 - mix) +
                                                   static_cast<double>(SCALE[low + 1][i]) * mix));
    }
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channels[0], channels[1], channels[2]);
    return text;
}

// Maps the minimum to 0 and the maximum to 1: with values from -78 to 22, the value -28 gives 50 /
// 100 = 0.5. When there is no range to divide by, the middle of the scale is used.
double position_on_scale(const TileMap& map, std::int32_t value) {
    if (!map.minimum || *map.maximum == *map.minimum) {
        return 0.5;
    }
    return static_cast<double>(value - *map.minimum) /
           static_cast<double>(*map.maximum - *map.minimum);
}

}  // namespace

// Writes the picture from top to bottom in pieces: the head, the headings, one group per cell in
// physical order, then the legend and the notes. The layout is fixed by the constants below, in
// SVG user units.
void write_map_svg(Output& out, const TileMap& map) {
    constexpr int CELL_WIDTH = 30;
    constexpr int CELL_HEIGHT = 22;
    constexpr int LEFT = 64;
    constexpr int TOP = 78;
    constexpr int GRID_WIDTH = CELL_WIDTH * TILES_PER_ROW;
    constexpr int GRID_HEIGHT = CELL_HEIGHT * K410_ROWS;
    // Fetched before anything is written, because the height in the opening tag depends on how
    // many notes there are. The marks describe the fills and the cross drawn further down and must
    // change with them.
    const std::vector<std::string> notes = map_notes(map, "grey, crossed: ", "white: ");
    const int legend_top = TOP + GRID_HEIGHT + 24;
    const int width = LEFT + GRID_WIDTH + 24;
    // With 23 rows the grid is 506 high and legend_top is 608; two notes then give 608 + 56 + 36 =
    // 700. The 18 per note is the step of note_y below.
    const int height = legend_top + 56 + 18 * static_cast<int>(notes.size());
    const auto number = [](int value) { return std::to_string(value); };

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
           number(height) + "\" viewBox=\"0 0 " + number(width) + ' ' + number(height) +
           "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    svg += "<title>" + xml_escaped(map_title(map)) + "</title>\n";
    // The number ignores the pointer, so hovering over it counts as hovering over the cell's
    // rectangle.
    svg += "<style>.tile text { font-size: 9px; text-anchor: middle; pointer-events: none; } "
           ".tile:hover rect { stroke: #000; stroke-width: 2; } "
           ".heading { font-size: 9px; fill: #555; }</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg += "<text x=\"" + number(LEFT) + "\" y=\"28\" font-size=\"18\">" +
           xml_escaped(map_title(map)) + "</text>\n";
    svg += "<text x=\"" + number(LEFT) + "\" y=\"50\" font-size=\"12\" fill=\"#555\">" +
           "physical layout: " + number(K410_ROWS) + " rows of " + number(TILES_PER_ROW) +
           " positions; each cell shows its logical tile, "
           "its colour the " +
           std::string(metric_title(map.metric)) + "; hover a cell for its value</text>\n";
    out.write(svg);

    for (int position = 0; position < TILES_PER_ROW; ++position) {
        out.write("<text class=\"heading\" x=\"" + number(LEFT + position * CELL_WIDTH + CELL_WIDTH / 2) +
                  "\" y=\"" + number(TOP - 6) + "\" text-anchor=\"middle\">" + number(position) +
                  "</text>\n");
    }
    for (int row = 0; row < K410_ROWS; ++row) {
        // The text baseline lies 3 below the middle of the row: 78 + 11 + 3 = 92 for row 0, the
        // same height as the cell numbers at y + 14.
        out.write("<text class=\"heading\" x=\"" + number(LEFT - 8) + "\" y=\"" +
                  number(TOP + row * CELL_HEIGHT + CELL_HEIGHT / 2 + 3) +
                  "\" text-anchor=\"end\">row " + number(row) + "</text>\n");
    }

    for (std::size_t i = 0; i < MAP_CELLS; ++i) {
        const MapCell& cell = map.cells[i];
        // The index is the physical tile, so its row and position give the place in the grid: tile
        // 65 is row 1, position 1, drawn at x = 94, y = 100.
        const int x = LEFT + static_cast<int>(tile_position(static_cast<std::uint32_t>(i))) * CELL_WIDTH;
        const int y = TOP + static_cast<int>(tile_row(static_cast<std::uint32_t>(i))) * CELL_HEIGHT;
        // One unit short of the cell in each direction, which leaves a gap between neighbours.
        const std::string rect_at = "x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" +
                                    number(CELL_WIDTH - 1) + "\" height=\"" +
                                    number(CELL_HEIGHT - 1) + "\"";
        std::string element;
        // Handled first and left early: such a cell has neither a logical number to print nor a
        // refusal to read.
        if (!cell.has_tile) {
            element = "<g class=\"empty\"><title>physical " + number(static_cast<int>(i)) +
                      ": no logical tile</title><rect " + rect_at +
                      " fill=\"#fff\" stroke=\"#ddd\"/></g>\n";
            out.write(element);
            continue;
        }
        // A shared position shows its lowest logical tile, so the outline needs both tests: when
        // the origin shares its position with a lower tile, that cell is not marked as the origin.
        const bool is_origin = i == map.origin_physical && cell.logical == map.origin;
        std::string hover = "logical " + number(cell.logical) + ", physical " +
                            number(static_cast<int>(i)) + ": ";
        std::string fill = "#d9d9d9";
        std::string ink = "#000";
        if (shows_value(map, cell)) {
            hover += std::string(metric_title(map.metric)) + ' ' + std::to_string(cell.value);
            const double t = position_on_scale(map, cell.value);
            fill = colour_at(t);
            // White digits on the dark part of the scale, black on the bright part. A map with a
            // single value sits at 0.5 and gets white.
            ink = t < 0.55 ? "#fff" : "#000";
        } else {
            // The refusal is present here: the cell has a tile, and shows_value turns such a cell
            // down only when it has a refusal.
            hover += "the planner refuses: " + to_string(*cell.refusal);
        }
        if (is_origin) {
            hover += map.from ? " (the sending tile)" : " (the receiving tile)";
        }
        if (cell.sharing > 1) {
            hover += " (" + number(cell.sharing) + " logical tiles here)";
        }
        // The whole hover text is escaped at once, since a rendered refusal can contain quotes.
        element = "<g class=\"tile\"><title>" + xml_escaped(hover) + "</title><rect " + rect_at +
                  " fill=\"" + fill + "\"" +
                  (is_origin ? " stroke=\"#e6194b\" stroke-width=\"3\"" : "") + "/>";
        // Two diagonals, from corner to corner, kept 2 units inside the rectangle.
        if (!shows_value(map, cell)) {
            element += "<path d=\"M" + number(x + 2) + ' ' + number(y + 2) + "L" +
                       number(x + CELL_WIDTH - 3) + ' ' + number(y + CELL_HEIGHT - 3) + "M" +
                       number(x + CELL_WIDTH - 3) + ' ' + number(y + 2) + "L" + number(x + 2) +
                       ' ' + number(y + CELL_HEIGHT - 3) + "\" stroke=\"#888\"/>";
        }
        element += "<text x=\"" + number(x + CELL_WIDTH / 2) + "\" y=\"" + number(y + 14) +
                   "\" fill=\"" + ink + "\">" + number(cell.logical) + "</text></g>\n";
        out.write(element);
    }

    // The legend: the colour scale with its end values, then the notes.
    std::string legend;
    // Without a shown value there is no scale to explain, and the notes follow alone.
    if (map.minimum) {
        constexpr int BAR_WIDTH = 320;
        legend += "<defs><linearGradient id=\"scale\">";
        for (std::size_t stop = 0; stop < SCALE.size(); ++stop) {
            // The stops fall on 0, 0.125 and so on up to 1, exactly the entries of SCALE. The
            // gradient blends linearly between them as colour_at does, so the bar matches the
            // cells.
            const double t = static_cast<double>(stop) / static_cast<double>(SCALE.size() - 1);
            legend += "<stop offset=\"" + std::to_string(t) + "\" stop-color=\"" + colour_at(t) +
                      "\"/>";
        }
        legend += "</linearGradient></defs>\n";
        legend += "<g class=\"legend\"><text x=\"" + number(LEFT) + "\" y=\"" +
                  number(legend_top + 12) + "\" font-size=\"12\">" +
                  xml_escaped(metric_title(map.metric)) + "</text>";
        // The minimum ends 6 units before the bar and the maximum starts 6 units after it, so
        // numbers of any length grow away from the bar.
        legend += "<text x=\"" + number(LEFT + 110) + "\" y=\"" + number(legend_top + 12) +
                  "\" font-size=\"12\" text-anchor=\"end\">" + std::to_string(*map.minimum) +
                  "</text>";
        legend += "<rect x=\"" + number(LEFT + 116) + "\" y=\"" + number(legend_top) +
                  "\" width=\"" + number(BAR_WIDTH) + "\" height=\"16\" fill=\"url(#scale)\"/>";
        legend += "<text x=\"" + number(LEFT + 122 + BAR_WIDTH) + "\" y=\"" +
                  number(legend_top + 12) + "\" font-size=\"12\">" + std::to_string(*map.maximum) +
                  "</text></g>\n";
    }
    int note_y = legend_top + 40;
    for (const std::string& note : notes) {
        legend += "<text x=\"" + number(LEFT) + "\" y=\"" + number(note_y) +
                  "\" font-size=\"12\">" + xml_escaped(note) + "</text>\n";
        note_y += 18;
    }
    legend += "</svg>\n";
    out.write(legend);
}

}  // namespace zarn_exchange::tool
