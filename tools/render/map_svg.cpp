// The map as an SVG picture: one cell per tile with its logical number (and,
// with labels, its value), coloured on a scale with a legend, and a hover
// text per cell. A two-valued metric gets two colours and a legend of both.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/map.hpp"
#include "text/escape.hpp"
#include "zarn_exchange/format.hpp"
#include "zarn_exchange/route.hpp"

namespace zarn_exchange::tool {
namespace {

// A perceptually even scale from dark blue-violet through green to yellow.
constexpr std::array<std::array<int, 3>, 9> SCALE{{
    {68, 1, 84},
    {71, 44, 122},
    {59, 81, 139},
    {44, 113, 142},
    {33, 144, 141},
    {39, 173, 129},
    {92, 200, 99},
    {170, 220, 50},
    {253, 231, 37},
}};

// Clamps `t` to 0..1 and stretches it over the eight gaps between SCALE's nine entries, then
// blends the two entries around it. For `t` = 0.0625 the stretched value is 0.5, halfway between
// the first two entries: 69.5, 22.5 and 103, rounded to 70, 23 and 103.
std::string colour_at(double t) {
    t = std::clamp(t, 0.0, 1.0) * static_cast<double>(SCALE.size() - 1);
    // Capped at the last gap, 7, because `t` = 1 stretches to 8.0 and `low + 1` would then read
    // past the end; the cap gives low 7 and mix 1, which is exactly the last entry.
    const auto low = std::min(static_cast<std::size_t>(t), SCALE.size() - 2);
    const double mix = t - static_cast<double>(low);
    std::string text = "#";
    for (std::size_t i = 0; i < 3; ++i) {
        // A weighted mean of two entries within 0..255 stays within 0..255, so two hex digits
        // always hold it.
        const auto channel =
            static_cast<std::size_t>(std::lround(static_cast<double>(SCALE[low][i]) * (1 - mix) +
                                                 static_cast<double>(SCALE[low + 1][i]) * mix));
        text += HEX_DIGITS[channel / 16];
        text += HEX_DIGITS[channel % 16];
    }
    return text;
}

// `part / whole` to six decimals, as printf's "%f" writes it: "0.125000".
std::string fraction_text(std::size_t part, std::size_t whole) {
    constexpr std::size_t MILLION = 1'000'000;
    // Integer rounding to the nearest millionth: adding half of `whole` before dividing is done by
    // doubling both sides. 2/3 gives 4000003 / 6 = 666667. `whole` must not be zero.
    const std::size_t millionths = (part * MILLION * 2 + whole) / (whole * 2);
    const std::string decimals = std::to_string(millionths % MILLION);
    std::string text = std::to_string(millionths / MILLION) + '.';
    // Restores the zeros that to_string leaves out in front: 1/16 is 62500 millionths, five
    // digits, and becomes "0.062500".
    text.append(6 - decimals.size(), '0');
    text += decimals;
    return text;
}

// Where a value lies between the map's extremes, 0 to 1: with a minimum of 10 and a maximum of 50,
// 20 gives 0.25. Without a minimum, or when both extremes are equal, there is no span to divide by
// and the middle of the scale stands in. The maximum is read whenever the minimum is set, so the
// two must be set together.
double position_on_scale(const TileMap& map, std::int32_t value) {
    if (!map.minimum || *map.maximum == *map.minimum) {
        return 0.5;
    }
    return static_cast<double>(value - *map.minimum) /
           static_cast<double>(*map.maximum - *map.minimum);
}

// Where a value of a metric of a few values sits on the scale: its values
// spread evenly from one end to the other, so that two are never a mix.
double position_among(std::span<const MetricValue> values, std::int32_t value) {
    if (values.size() < 2) {
        return 0.5;
    }
    std::size_t index = 0;
    while (index + 1 < values.size() && values[index].value != value) {
        ++index;
    }
    return static_cast<double>(index) / static_cast<double>(values.size() - 1);
}

double position_of(const TileMap& map, std::int32_t value) {
    const auto values = metric_values(map.metric);
    return values.empty() ? position_on_scale(map, value) : position_among(values, value);
}

std::string colour_of(const TileMap& map, std::int32_t value) {
    return colour_at(position_of(map, value));
}

bool dark(const TileMap& map, std::int32_t value) { return position_of(map, value) < 0.55; }

// The distance from one cell to the next; the rectangle itself is drawn a pixel narrower, which
// leaves a gap between neighbours.
constexpr int CELL_WIDTH = 30;
// Leaves room for the row headings, which end 8 pixels to the left of the grid.
constexpr int LEFT = 64;
// Leaves room for the title at 28, the subtitle at 50 and the position headings at 72.
constexpr int TOP = 78;
constexpr int TITLE_SIZE = 18;
constexpr int TEXT_SIZE = 12;

// How wide a line of text may be drawn at `font_size` pixels: DejaVu Sans,
// the first of the picture's fonts, advances 0.28 to 0.64 em for most
// lower-case letters, digits and punctuation, so 0.6 em a byte is ample for a
// line of words; a character beyond ASCII counts as a full em, as a CJK one
// takes.
int text_width(std::string_view text, int font_size) {
    // Counts characters from the UTF-8 bytes: continuation bytes, 0x80 to 0xBF, match neither
    // branch and add nothing, so a three-byte character counts once. "row" at 12 pixels is 1.8 em,
    // 21.6 pixels, rounded up to 22.
    double ems = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            ems += 0.6;
        } else if (byte >= 0xC0) {  // the lead byte of a character beyond ASCII
            ems += 1.0;
        }
    }
    return static_cast<int>(std::ceil(ems * font_size));
}

std::string number(auto value) { return std::to_string(value); }

// The line under the title: the window drawn and how to read a cell.
std::string subtitle_of(const TileMap& map, bool labels) {
    return "physical rows " + number(map.rows.first) + " to " + number(map.rows.last) +
           ", positions " + number(map.positions.first) + " to " + number(map.positions.last) +
           "; each cell shows its logical tile" + (labels ? " and its value" : "") +
           ", its colour the " + std::string(metric_title(map.metric)) +
           (labels ? "" : "; hover a cell for its value");
}

// The picture's layout: what two maps' pictures share when only their
// cells, title, legend and notes differ.
struct Frame {
    // Not read when drawing, which asks the map; it is here so that pictures of different metrics
    // never compare equal.
    MapMetric metric = MapMetric::SenderDelay;
    Span rows;
    Span positions;
    bool labels = false;
    int cell_height = 0;
    int legend_top = 0;
    int legend_height = 0;
    int width = 0;
    int height = 0;
    // Covers every member, so a member added to Frame also decides whether write_map_svg_changes
    // can describe one picture as changes to another.
    friend bool operator==(const Frame&, const Frame&) = default;
};

// As wide as the grid, and as every line of text written from LEFT needs.
Frame frame_of(const TileMap& map, bool labels, const std::vector<std::string>& notes) {
    Frame frame{
        .metric = map.metric, .rows = map.rows, .positions = map.positions, .labels = labels};
    frame.cell_height = labels ? 28 : 22;
    const int grid_width = CELL_WIDTH * static_cast<int>(map.positions.size());
    const int grid_height = frame.cell_height * static_cast<int>(map.rows.size());
    frame.legend_top = TOP + grid_height + 24;
    const std::size_t listed = metric_values(map.metric).size();
    frame.legend_height = listed == 0 ? 24 : static_cast<int>(listed) * 22;
    int text_right = LEFT + std::max(text_width(map_title(map), TITLE_SIZE),
                                     text_width(subtitle_of(map, labels), TEXT_SIZE));
    for (const std::string& note : notes) {
        text_right = std::max(text_right, LEFT + text_width(note, TEXT_SIZE));
    }
    frame.width = std::max({LEFT + grid_width + 24, text_right + 24, 640});
    frame.height =
        frame.legend_top + frame.legend_height + 16 + 18 * static_cast<int>(notes.size());
    return frame;
}

// What a cell shows: its tile (none where the topology puts none), and for a
// tile its colours, hover text and data value.
struct CellLook {
    const MapTile* tile = nullptr;
    bool origin = false;  // the map's sending (or receiving) tile, outlined
    bool valued = false;  // else refused, crossed out
    std::string hover;
    // An empty cell keeps these defaults, since look_of returns before choosing colours; a refused
    // cell keeps only the black ink.
    std::string fill = "#fff";
    std::string ink = "#000";
    std::string value;  // data-value: the value or "error" of write_map_json
};

// The cell's index is its physical tile number. The texts are gathered unescaped, so that each
// writer can encode them for its own output.
CellLook look_of(const TileMap& map, std::size_t cell) {
    CellLook look;
    const auto physical = static_cast<std::uint32_t>(cell);
    look.tile = map.tile_at(cell);
    if (look.tile == nullptr) {
        look.hover = "physical " + number(physical) + ": no logical tile";
        return look;
    }
    const MapTile& tile = *look.tile;
    look.origin = map.origin && tile.logical == map.origin->logical;
    look.valued = shows_value(map, tile);
    look.hover = "logical " + number(tile.logical) + ", physical " + number(physical) + ": ";
    if (look.valued) {
        look.hover += value_meaning(map.metric, tile.value);
        look.fill = colour_of(map, tile.value);
        look.ink = dark(map, tile.value) ? "#fff" : "#000";
    } else {
        // A tile that shows no value must hold a refusal, since it is dereferenced here without a
        // test.
        look.hover += "the planner refuses: " + to_string(*tile.refusal);
        look.fill = "#d9d9d9";
    }
    if (look.origin) {
        look.hover += map.origin->from ? " (the sending tile)" : " (the receiving tile)";
    }
    // Several logical tiles can land on one physical tile, while the cell has room for the number
    // of one; the hover text tells how many there are.
    if (map.cells[cell].sharing > 1) {
        look.hover += " (" + number(map.cells[cell].sharing) + " logical tiles here)";
    }
    look.value = tile.refusal ? to_string(*tile.refusal) : number(tile.value);
    return look;
}

// Whether a cell's element has the same parts, so that its colours, hover
// text and data value are all that differ.
bool same_parts(const CellLook& a, const CellLook& b) {
    if (a.tile == nullptr || b.tile == nullptr) {
        // At least one pointer is null here, so they are equal only when both cells are empty.
        return a.tile == b.tile;
    }
    // Each of these changes the markup itself: the logical number is written as text, the origin
    // adds an outline, and a refusal adds a cross and drops the value.
    return a.tile->logical == b.tile->logical && a.origin == b.origin && a.valued == b.valued;
}

// One cell's element, a line.
std::string cell_element(const Frame& frame, std::size_t cell, const CellLook& look,
                         bool data_attributes) {
    const auto physical = static_cast<std::uint32_t>(cell);
    // Coordinates count from the first row and position drawn, so a window starting at position 1
    // puts position 3 at 64 + 2 * 30 = 124. The differences are unsigned, so callers pass only
    // cells the map draws.
    const int x =
        LEFT + static_cast<int>(tile_position(physical) - frame.positions.first) * CELL_WIDTH;
    const int y = TOP + static_cast<int>(tile_row(physical) - frame.rows.first) * frame.cell_height;
    const std::string rect_at = "x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" +
                                number(CELL_WIDTH - 1) + "\" height=\"" +
                                number(frame.cell_height - 1) + "\"";
    if (look.tile == nullptr) {
        const std::string data = data_attributes ? " data-physical=\"" + number(physical) + "\""
                                                 : std::string();
        return "<g class=\"empty\"" + data + "><title>" + xml_escaped(look.hover) +
               "</title><rect " + rect_at + " fill=\"" + look.fill + "\" stroke=\"#ddd\"/></g>\n";
    }
    const MapTile& tile = *look.tile;
    std::string element = "<g class=\"tile\"";
    if (data_attributes) {
        // The value is escaped because for a refused tile it is the error's rendering, not a
        // number.
        element += " data-logical=\"" + number(tile.logical) + "\" data-physical=\"" +
                   number(physical) + "\" data-value=\"" + xml_escaped(look.value) + "\"";
    }
    element += "><title>" + xml_escaped(look.hover) + "</title><rect " + rect_at + " fill=\"" +
               look.fill + "\"" + (look.origin ? " stroke=\"#e6194b\" stroke-width=\"3\"" : "") +
               "/>";
    if (!look.valued) {
        // Two diagonals, inset 2 pixels from the rectangle's corners. They come before the number
        // in the element, so the number is painted over them.
        element += "<path d=\"M" + number(x + 2) + ' ' + number(y + 2) + "L" +
                   number(x + CELL_WIDTH - 3) + ' ' + number(y + frame.cell_height - 3) + "M" +
                   number(x + CELL_WIDTH - 3) + ' ' + number(y + 2) + "L" + number(x + 2) + ' ' +
                   number(y + frame.cell_height - 3) + "\" stroke=\"#888\"/>";
    }
    element += "<text x=\"" + number(x + CELL_WIDTH / 2) + "\" y=\"" + number(y + 12) +
               "\" fill=\"" + look.ink + "\">" + number(tile.logical) + "</text>";
    if (frame.labels && look.valued) {
        element += "<text class=\"value\" x=\"" + number(x + CELL_WIDTH / 2) + "\" y=\"" +
                   number(y + 23) + "\" fill=\"" + look.ink + "\">" + number(tile.value) +
                   "</text>";
    }
    return element + "</g>\n";
}

// The legend: the colour scale with its end values, or the two colours of a
// two-valued metric with their meanings; then the notes.
std::string legend_and_notes(const TileMap& map, const Frame& frame,
                             const std::vector<std::string>& notes) {
    std::string legend;
    if (const auto values = metric_values(map.metric); !values.empty()) {
        int y = frame.legend_top;
        for (const MetricValue& known : values) {
            const std::int32_t shown = known.value;
            legend += "<g class=\"legend\"><rect x=\"" + number(LEFT) + "\" y=\"" + number(y) +
                      "\" width=\"16\" height=\"16\" fill=\"" + colour_of(map, shown) +
                      "\"/><text x=\"" + number(LEFT + 24) + "\" y=\"" + number(y + 12) +
                      "\" font-size=\"12\">" + xml_escaped(value_meaning(map.metric, shown)) +
                      "</text></g>\n";
            y += 22;
        }
    } else if (map.minimum) {
        constexpr int BAR_WIDTH = 320;
        legend += "<defs><linearGradient id=\"scale\">";
        for (std::size_t stop = 0; stop < SCALE.size(); ++stop) {
            const double t = static_cast<double>(stop) / static_cast<double>(SCALE.size() - 1);
            legend += "<stop offset=\"";
            legend += fraction_text(stop, SCALE.size() - 1);
            legend += "\" stop-color=\"";
            legend += colour_at(t);
            legend += "\"/>";
        }
        legend += "</linearGradient></defs>\n";
        legend += "<g class=\"legend\"><text x=\"" + number(LEFT) + "\" y=\"" +
                  number(frame.legend_top + 12) + "\" font-size=\"12\">" +
                  xml_escaped(metric_title(map.metric)) + "</text>";
        legend += "<text x=\"" + number(LEFT + 110) + "\" y=\"" + number(frame.legend_top + 12) +
                  "\" font-size=\"12\" text-anchor=\"end\">" + std::to_string(*map.minimum) +
                  "</text>";
        legend += "<rect x=\"" + number(LEFT + 116) + "\" y=\"" + number(frame.legend_top) +
                  "\" width=\"" + number(BAR_WIDTH) + "\" height=\"16\" fill=\"url(#scale)\"/>";
        legend += "<text x=\"" + number(LEFT + 122 + BAR_WIDTH) + "\" y=\"" +
                  number(frame.legend_top + 12) + "\" font-size=\"12\">" +
                  std::to_string(*map.maximum) + "</text></g>\n";
    }
    int note_y = frame.legend_top + frame.legend_height + 16;
    for (const std::string& note : notes) {
        legend += "<text x=\"" + number(LEFT) + "\" y=\"" + number(note_y) +
                  "\" font-size=\"12\">" + xml_escaped(note) + "</text>\n";
        note_y += 18;
    }
    return legend;
}

// All refusals get the same prefix because the picture crosses them all out alike, whereas the
// text grid has a mark for each kind.
std::vector<std::string> svg_notes(const TileMap& map) {
    return map_notes(
        map, [](const ExchangeError& /*refusal*/) { return std::string("grey, crossed: "); },
        "white: ");
}

}  // namespace

// The notes come first because their number and length decide the picture's size, which has to be
// in the opening svg tag. With `data_attributes`, each cell also carries its numbers as data-
// attributes for a script to read.
void write_map_svg(OutputBuffer& out, const TileMap& map, bool labels, bool data_attributes) {
    const std::vector<std::string> notes = svg_notes(map);
    const Frame frame = frame_of(map, labels, notes);

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(frame.width) +
           "\" height=\"" + number(frame.height) + "\" viewBox=\"0 0 " + number(frame.width) + ' ' +
           number(frame.height) + "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    svg += "<title>" + xml_escaped(map_title(map)) + "</title>\n";
    // Text in a tile ignores the pointer, so hovering over the number reaches the rectangle below.
    // A style rule outranks the stroke attributes, so the origin's red outline turns black while
    // hovered.
    svg +=
        "<style>.tile text { font-size: 9px; text-anchor: middle; pointer-events: none; } "
        ".tile text.value { font-size: 8px; } "
        ".tile:hover rect { stroke: #000; stroke-width: 2; } "
        ".heading { font-size: 9px; fill: #555; }</style>\n";
    // SVG paints in document order, so the background has to come before everything else.
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg += "<text x=\"" + number(LEFT) + "\" y=\"28\" font-size=\"" + number(TITLE_SIZE) + "\">" +
           xml_escaped(map_title(map)) + "</text>\n";
    svg += "<text x=\"" + number(LEFT) + "\" y=\"50\" font-size=\"" + number(TEXT_SIZE) +
           "\" fill=\"#555\">" + xml_escaped(subtitle_of(map, labels)) + "</text>\n";
    out.write(svg);

    for (std::uint32_t position = map.positions.first; position <= map.positions.last; ++position) {
        const int x = LEFT + static_cast<int>(position - map.positions.first) * CELL_WIDTH;
        out.write("<text class=\"heading\" x=\"" + number(x + CELL_WIDTH / 2) + "\" y=\"" +
                  number(TOP - 6) + "\" text-anchor=\"middle\">" + number(position) + "</text>\n");
    }
    for (std::uint32_t row = map.rows.first; row <= map.rows.last; ++row) {
        const int y = TOP + static_cast<int>(row - map.rows.first) * frame.cell_height;
        out.write("<text class=\"heading\" x=\"" + number(LEFT - 8) + "\" y=\"" +
                  number(y + frame.cell_height / 2 + 3) + "\" text-anchor=\"end\">row " +
                  number(row) + "</text>\n");
    }

    // Cells go out in index order, one line each; write_map_svg_changes walks them in the same
    // order, so its lines can be matched to these elements by counting.
    for (std::size_t i = 0; i < MAP_CELLS; ++i) {
        if (map.drawn(i)) {
            out.write(cell_element(frame, i, look_of(map, i), data_attributes));
        }
    }
    out.write(legend_and_notes(map, frame, notes) + "</svg>\n");
}

// Describes `map` as changes to the picture of `shown`, taken to be drawn without labels and with
// data attributes. After a title line comes one line per drawn cell: empty if nothing changed,
// four fields if only its look did, or a whole new element. The legend and notes follow in full.
bool write_map_svg_changes(OutputBuffer& out, const TileMap& map, const TileMap& shown) {
    const std::vector<std::string> notes = svg_notes(map);
    const Frame frame = frame_of(map, false, notes);
    if (frame != frame_of(shown, false, svg_notes(shown))) {
        // Decided before anything is written, so on false the buffer is untouched and the caller
        // can still write a whole picture.
        return false;
    }
    constexpr char SEPARATOR = '\x1f';
    out.write(xml_read_back(map_title(map)) + '\n');
    for (std::size_t i = 0; i < MAP_CELLS; ++i) {
        if (!map.drawn(i)) {
            continue;
        }
        const CellLook look = look_of(map, i);
        const CellLook was = look_of(shown, i);
        if (!same_parts(look, was)) {
            // The element ends in its own line feed, so the cell still takes exactly one line.
            out.write(cell_element(frame, i, look, true));
            continue;
        }
        std::string line;
        if (look.hover != was.hover || look.fill != was.fill || look.ink != was.ink ||
            look.value != was.value) {
            for (const std::string* field : {&look.value, &look.fill, &look.ink, &look.hover}) {
                // The separator also precedes the first field, which tells such a line from a new
                // element, starting with "<". The reader depends on the order: value, fill, ink,
                // hover.
                line += SEPARATOR;
                line += xml_read_back(*field);
            }
        }
        // Written even when the line is empty, since a cell is identified only by its line's place
        // in the sequence.
        out.write(line + '\n');
    }
    std::string rest = "\n";  // after the last cell's element, as the picture has it
    rest += legend_and_notes(map, frame, notes);
    out.write(rest);
    return true;
}

}  // namespace zarn_exchange::tool
