// Instruction words as decode and encode show them, one a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/json.hpp"
#include "text/output_buffer.hpp"
#include "zarn_exchange/decode.hpp"

namespace zarn_exchange::tool {

// "40a0008b  delay cycles=139\n": the word, its mnemonic and its fields.
void write_decoded_word(OutputBuffer& out, std::uint32_t word) noexcept;

// The members of a decoded word's JSON object, for an object that may say
// more of the word: "word":"40a0008b","format":"delay","cycles":139.
void write_decoded_members(JsonWriter<std::string>& json, const DecodedWord& decoded);

// "40a0008b\n".
void write_hex_word(OutputBuffer& out, std::uint32_t word) noexcept;

// "# sender row of 0(0)->1(2)\n", before the words of a row of a plan line.
void write_row_heading(OutputBuffer& out, std::string_view heading);

}  // namespace zarn_exchange::tool
