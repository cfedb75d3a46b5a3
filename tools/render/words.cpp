#include "render/words.hpp"

#include <string>

#include "zarn_exchange/decode.hpp"
#include "zarn_exchange/format.hpp"
#include "zarn_exchange/words.hpp"

namespace zarn_exchange::tool {

void write_decoded_word(OutputBuffer& out, std::uint32_t word) noexcept {
    const auto line = format_decoded_word(decode_word(word));
    char* end = detail::append_text(out.reserve<MAX_DECODED_WORD_LENGTH + 1>(), line.view());
    *end++ = '\n';
    out.commit(end);
}

void write_decoded_members(JsonWriter<std::string>& json, const DecodedWord& decoded) {
    json.key("word").word(decoded.word).member("format", format_name(decoded.format));
    // A format without a layout gets no operand members, just the word and the format name.
    if (const WordLayout* layout = word_layout(decoded.format)) {
        for (std::size_t i = 0; i < layout->operand_count; ++i) {
            const OperandLayout& operand = layout->operands[i];
            // Widened to 64 bits before the offset is added, so the sum cannot wrap at 32.
            json.member(operand.shown_name,
                        std::int64_t{decoded.*(operand.member)} + operand.shown_offset);
        }
    }
}

void write_hex_word(OutputBuffer& out, std::uint32_t word) noexcept {
    char* end = detail::append_word(out.reserve<WORD_TEXT_LENGTH + 1>(), word);
    *end++ = '\n';
    out.commit(end);
}

void write_row_heading(OutputBuffer& out, std::string_view heading) {
    out.write("# " + std::string(heading) + "\n");
}

}  // namespace zarn_exchange::tool
