// The physical tiles that `where` reads, as a hardware trace prints them:
// decimal, or hexadecimal after 0x.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "read/tokenizer.hpp"

namespace zarn_exchange::tool {

// A physical tile, named as `where` names its argument and messages name a
// refused one.
inline constexpr std::string_view PHYSICAL_NAME = "PHYSICAL";

// The tile a token names, or why it names none:
// `PHYSICAL "0xg" is not a number from 0 to 65535 (...)`.
[[nodiscard]] std::expected<std::uint16_t, std::string> physical_tile(const Token& token);

// What a tile reader hands over: each tile, returning false to stop.
class TileSink {
public:
    virtual bool tile(std::uint16_t physical) = 0;

protected:
    TileSink() = default;
    TileSink(const TileSink&) = default;
    TileSink& operator=(const TileSink&) = default;
    TileSink(TileSink&&) = default;
    TileSink& operator=(TileSink&&) = default;
    ~TileSink() = default;
};

// Reads tiles in pieces and hands each to the sink: white space or commas
// between them, '#' starting a comment, as a trace's columns come. Stops at
// the first token that is not a tile.
class TileReader {
public:
    // `source` names the input in messages.
    TileReader(std::string source, TileSink& sink);

    // False when reading stopped: at a bad tile, or the sink said so.
    bool feed(std::string_view bytes);
    bool finish();

    // Why reading stopped at bad input: "FILE:LINE:COLUMN: ...". Empty when
    // it did not.
    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }

private:
    friend class Tokenizer;

    bool token(const Token& token);

    std::string source_;
    TileSink& sink_;
    Tokenizer tokenizer_{","};
    std::string problem_;
};

}  // namespace zarn_exchange::tool
