#include "commands/words.hpp"

#include "zarn_exchange/format.hpp"
#include "zarn_exchange/words.hpp"

namespace zarn_exchange::tool {

std::string mnemonics_note() {
    std::string text = "The mnemonics, with their fields:";
    for (const WordLayout& layout : WORD_LAYOUTS) {
        std::string item(layout.name);
        if (layout.operand_count == 0) {
            char digits[WORD_TEXT_LENGTH];
            item +=
                " (" + std::string(digits, detail::append_word(digits, layout.fixed_bits)) + ")";
        }
        for (std::size_t i = 0; i < layout.operand_count; ++i) {
            item += ' ' + std::string(layout.operands[i].shown_name) + "=N";
        }
        text += ' ' + item + ',';
    }
    return text + " and data for any other word.";
}

}  // namespace zarn_exchange::tool
