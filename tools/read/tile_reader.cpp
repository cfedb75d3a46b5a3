/*
 * Turns streamed text into physical tile numbers: the tokenizer calls back token(), which parses
 * each token and passes the tile to the sink or stops with a message.
 */
#include "read/tile_reader.hpp"

#include <utility>

#include "read/numbers.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {

std::expected<std::uint16_t, std::string> physical_tile(const Token& token) {
    const auto value = parse_token<parse_tile_number>(token, MAX_TILE_ARGUMENT);
    if (!value) {
        return std::unexpected(describe_number_problem(PHYSICAL_NAME, token.text, token.cut,
                                                       value.error(), MAX_TILE_ARGUMENT));
    }
    return static_cast<std::uint16_t>(*value);
}

TileReader::TileReader(std::string source, TileSink& sink)
    : source_(std::move(source)), sink_(sink) {}

bool TileReader::feed(std::string_view bytes) { return tokenizer_.feed(bytes, *this); }

// Input ending in "12" with no line feed delivers that tile only here.
bool TileReader::finish() { return tokenizer_.finish(*this); }

bool TileReader::token(const Token& token) {
    const auto physical = physical_tile(token);
    if (!physical) {
        // Set only for a bad token, so a stop by the sink leaves problem_ empty.
        problem_ = input_place(source_, token.line, token.column) + ": " + physical.error();
        return false;
    }
    return sink_.tile(*physical);
}

}  // namespace zarn_exchange::tool
