// The way back from decode's text form to the word: "delay cycles=189" is
// 40a000bd. Mnemonics, field names, the shown offsets (a send's words are
// count + 1) and the field widths all come from the word layouts.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "read/tokenizer.hpp"

namespace zarn_exchange::tool {

// A token of a line, kept beyond the tokenizer's call.
struct LineToken {
    std::string text;
    bool cut = false;
    std::uint64_t column = 0;
};

struct EncodeProblem {
    std::uint64_t column = 0;  // of the token at fault; 0 for the line as a whole
    std::string message;       // `delay has no field "cyles"; did you mean "cycles"?`
    // The line names no mnemonic: the caller may say where they are listed.
    bool unknown_mnemonic = false;
};

// Adds the next token of a line to `tokens`, closing up white space around
// a field's '=': "words = 10", "words= 10" and "words =10" are all
// "words=10", at the name's column.
void add_line_token(std::vector<LineToken>& tokens, LineToken token);

// The word of one line's tokens: "[HEX] MNEMONIC FIELD=VALUE...". A leading
// hexadecimal word, as decode writes it, must be the word the rest gives; a
// data word is given by it alone ("HEX data" or "HEX"). No token: no word.
[[nodiscard]] std::expected<std::uint32_t, EncodeProblem>
encode_line(const std::vector<LineToken>& tokens);

}  // namespace zarn_exchange::tool
