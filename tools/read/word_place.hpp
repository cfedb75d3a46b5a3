// Where a word read by decode stands in a plan: its row, its index there and
// the plan's tiles, as a plan line, a plan's JSON object or decode's own JSON
// gives them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "read/numbers.hpp"
#include "text/forms.hpp"
#include "zarn_exchange/format.hpp"
#include "zarn_exchange/plan.hpp"

namespace zarn_exchange::tool {

enum class RowName : std::uint8_t { Sender, Receiver };

// "sender" and "receiver": the plan line's labels without their '=', as the
// JSON keys, the headings and decode's "row" name the rows.
[[nodiscard]] constexpr std::string_view row_name(RowName row) noexcept {
    const std::string_view label = row == RowName::Sender ? SENDER_ROW_LABEL : RECEIVER_ROW_LABEL;
    return label.substr(0, label.size() - 1);
}
[[nodiscard]] constexpr std::optional<RowName> row_named(std::string_view name) noexcept {
    for (const RowName row : {RowName::Sender, RowName::Receiver}) {
        if (name == row_name(row)) {
            return row;
        }
    }
    return std::nullopt;
}

// A plan's tiles as its input spelled them (decimal digits), in the order
// of TILE_KEYS.
struct PlanTiles {
    std::array<std::string, 4> numbers;

    // "0(0)->1(2)".
    [[nodiscard]] std::string text() const {
        return numbers[0] + '(' + numbers[1] + ")->" + numbers[2] + '(' + numbers[3] + ')';
    }

    // Their values, when each is a tile number (0 to 65535).
    [[nodiscard]] std::optional<std::array<std::uint16_t, 4>> values() const noexcept {
        std::array<std::uint16_t, 4> values{};
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const auto value = parse_decimal(numbers[i], MAX_TILE_ARGUMENT);
            if (!value) {
                return std::nullopt;
            }
            values[i] = static_cast<std::uint16_t>(*value);
        }
        return values;
    }
};

// Where a word stands: in no row (a word given alone), or at `index` (0 to
// ROW_WORDS - 1) of a row, with the plan's tiles when they are known.
struct WordPlace {
    std::optional<RowName> row;
    std::size_t index = 0;
    std::optional<PlanTiles> tiles;
};

// "sender row of 0(0)->1(2)", or "sender row" without the tiles.
[[nodiscard]] inline std::string row_heading(RowName row, const std::optional<PlanTiles>& tiles) {
    std::string heading(row_name(row));
    heading += " row";
    if (tiles) {
        heading += " of " + tiles->text();
    }
    return heading;
}

}  // namespace zarn_exchange::tool
