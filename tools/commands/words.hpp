// What decode and encode share: reading their words or lines from the
// arguments, all checked before anything is written, or else from standard
// input as it comes; and the list of mnemonics their help gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "read/word_place.hpp"
#include "text/output_buffer.hpp"
#include "text/static_text.hpp"
#include "zarn_exchange/text.hpp"
#include "zarn_exchange/words.hpp"

namespace zarn_exchange::tool {

// A word that decode or encode read, and where it stands; or, with a
// heading, the start of a row of a plan.
struct WordItem {
    std::uint32_t word = 0;
    WordPlace place;
    std::string heading;
};
using WriteWordItem = void (*)(OutputBuffer& out, const WordItem& item);

// What the words are read as: decode's words in hexadecimal (WordReader) or
// encode's mnemonic lines (MnemonicReader).
enum class WordInput : std::uint8_t { Words, Mnemonics };

// Reads the arguments, all checked before anything is written, or else
// standard input as it comes, writing each item with `write`.
[[nodiscard]] int read_words(const Invocation& invocation, WordInput input,
                             std::string_view terminal_hint, WriteWordItem write);

// Each format as decode writes it and encode reads it, from the format
// descriptions themselves: "delay cycles=N", "opening (41800003)".
[[nodiscard]] constexpr std::string mnemonics_note() {
    std::string text = "The mnemonics, with their fields:";
    for (const WordLayout& layout : WORD_LAYOUTS) {
        std::string item(layout.name);
        if (layout.operand_count == 0) {
            char digits[WORD_TEXT_LENGTH]{};
            item += " (";
            item.append(digits, detail::append_word(digits, layout.fixed_bits));
            item += ')';
        }
        for (std::size_t i = 0; i < layout.operand_count; ++i) {
            item += ' ';
            item += layout.operands[i].shown_name;
            item += "=N";
        }
        text += ' ' + item + ',';
    }
    return text + " and data for any other word.";
}
// The note itself, in the help of both.
inline constexpr std::string_view MNEMONICS_NOTE = static_text<[] { return mnemonics_note(); }>;

}  // namespace zarn_exchange::tool
