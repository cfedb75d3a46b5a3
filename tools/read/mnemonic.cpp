/*
 * Encodes one line of decode's text form back into its 32-bit word. The caller passes each token
 * through add_line_token(), which joins the pieces of a spaced-out field, and then hands the
 * finished list to encode_line(). That takes off an optional leading hexadecimal word, finds the
 * mnemonic's layout, has read_fields() fill a DecodedWord and encodes it. A leading word serves as
 * a cross-check on the result, except for data, where it is the result. The first problem found
 * ends the work and carries the column of its token, or 0 when no single token is at fault.
 */
#include "read/mnemonic.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "read/numbers.hpp"
#include "text/escape.hpp"
#include "text/suggest.hpp"
#include "text/wording.hpp"
#include "zarn_exchange/decode.hpp"
#include "zarn_exchange/format.hpp"

namespace zarn_exchange::tool {
namespace {

// Kept apart from WORD_LAYOUTS: encode_line() tests for it before looking up a layout, and adds it
// by hand to the names it may suggest.
constexpr std::string_view DATA_NAME = "data";

std::string hex(std::uint32_t word) {
    char digits[WORD_TEXT_LENGTH];
    return {digits, detail::append_word(digits, word)};
}

std::unexpected<EncodeProblem> problem(const LineToken& token, std::string message) {
    return std::unexpected(EncodeProblem{token.column, std::move(message)});
}

// Matches the whole name, case included. The result points into WORD_LAYOUTS, or is null when no
// layout has the name.
const WordLayout* layout_named(std::string_view name) {
    const auto* const found =
        std::find_if(WORD_LAYOUTS.begin(), WORD_LAYOUTS.end(),
                     [name](const WordLayout& layout) { return layout.name == name; });
    return found == WORD_LAYOUTS.end() ? nullptr : &*found;
}

// "cycles", "a, b and c".
std::string field_list(const WordLayout& layout, const std::array<bool, MAX_OPERANDS>& which) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < layout.operand_count; ++i) {
        if (which[i]) {
            names.emplace_back(layout.operands[i].shown_name);
            // The '=' shows the name the way it has to be typed.
            names.back() += '=';
        }
    }
    return join_words(names, "and");
}

// The fields of a mnemonic, every one given once and fitting its field.
std::expected<DecodedWord, EncodeProblem> read_fields(const WordLayout& layout,
                                                      const std::vector<LineToken>& fields) {
    DecodedWord decoded{.format = layout.format};
    std::array<bool, MAX_OPERANDS> given{};
    std::vector<std::string_view> names;
    // Filled in operand order, so a position in `names` is also the index into layout.operands,
    // `given` and `missing`.
    for (std::size_t i = 0; i < layout.operand_count; ++i) {
        names.push_back(layout.operands[i].shown_name);
    }
    for (const LineToken& field : fields) {
        // Without a '=' this is npos, and substr() then yields the whole token. A bare "cycles" is
        // thus still known as a field and gets the FIELD=VALUE message below instead of "has no
        // field".
        const std::size_t equals = field.text.find('=');
        const std::string_view name = std::string_view(field.text).substr(0, equals);
        const auto known = std::find(names.begin(), names.end(), name);
        if (known == names.end()) {
            if (layout.operand_count == 0) {
                return problem(field, std::string(layout.name) + " has no fields, but was given " +
                                          quoted(field.text, '"', field.cut));
            }
            return problem(field, std::string(layout.name) + " has no field " + quoted(name) +
                                      did_you_mean(name, names, '"') + " (its fields: " +
                                      field_list(layout, {true, true, true}) + ")");
        }
        const auto index = static_cast<std::size_t>(known - names.begin());
        const OperandLayout& operand = layout.operands[index];
        if (given[index]) {
            return problem(field, std::string(name) + "= is given twice");
        }
        given[index] = true;
        // Text and word differ by shown_offset: with an offset of 1, "words=10" is stored as 9,
        // and the lowest value accepted is 1. The upper bound is summed in 64 bits so that a
        // full-width field plus its offset cannot wrap.
        const std::uint64_t low = operand.shown_offset;
        const std::uint64_t high = std::uint64_t{operand.max()} + operand.shown_offset;
        const std::string range = std::to_string(low) + " to " + std::to_string(high);
        if (equals == std::string::npos) {
            return problem(field, quoted(field.text, '"', field.cut) +
                                      " is not FIELD=VALUE: give " + std::string(name) +
                                      "=N, N from " + range);
        }
        const std::string_view text = std::string_view(field.text).substr(equals + 1);
        // The limit is that of a 32-bit word, not `high`, so that a plain number outside the
        // field's range reaches the "does not fit" message. A second '=' ends up in `text` and is
        // refused as no digit.
        const auto value = parse_decimal(text, 0xFFFFFFFF);
        if (!value || field.cut) {
            return problem(field, std::string(name) + "=" + quoted(text, '"', field.cut) +
                                      " is not a decimal number from " + range);
        }
        if (*value < low || *value > high) {
            return problem(field, std::string(name) + "=" + std::string(text) +
                                      " does not fit: " + std::string(layout.name) + "'s " +
                                      std::string(name) + " is " + range);
        }
        // The range check above keeps this subtraction from wrapping and the result within
        // operand.max().
        decoded.*(operand.member) = static_cast<std::uint32_t>(*value - low);
    }
    // Missing fields are gathered and named in one message. Its column is 0, as there is no token
    // to point at.
    std::array<bool, MAX_OPERANDS> missing{};
    for (std::size_t i = 0; i < layout.operand_count; ++i) {
        missing[i] = !given[i];
    }
    if (std::any_of(missing.begin(), missing.end(), [](bool m) { return m; })) {
        return std::unexpected(EncodeProblem{
            0, std::string(layout.name) + " needs " + field_list(layout, missing) + " as well"});
    }
    return decoded;
}

// Whether `token` leads the line with a word in hexadecimal, as decode
// writes it: no mnemonic is a hexadecimal number.
bool is_given_word(const LineToken& token) {
    // The kept part of a cut token might parse by itself, but it is not the word that was written.
    return !token.cut && parse_hex_word(token.text).has_value();
}

}  // namespace

void add_line_token(std::vector<LineToken>& tokens, LineToken token) {
    // The index where fields begin: 1 after a mnemonic, 2 when a hexadecimal word stands before
    // it. Joining starts only once the last token is a field, so a stray '=' never becomes part of
    // the mnemonic.
    const std::size_t first_field = tokens.empty() || !is_given_word(tokens[0]) ? 1 : 2;
    if (tokens.size() > first_field) {
        LineToken& last = tokens.back();
        const std::size_t equals = last.text.find('=');
        // Two cases join: a name followed by a token starting with '=', and a field ending in its
        // '=' followed by a token without one. "words", "=", "10" becomes "words=" and then
        // "words=10". In "words= port=3" the second token has its own '=', so the two stay apart
        // and "words=" is refused later for its empty value.
        const bool glues = equals == std::string::npos
                               ? token.text.starts_with('=')
                               : equals + 1 == last.text.size() &&
                                     token.text.find('=') == std::string::npos;
        if (glues) {
            last.text += token.text;
            last.cut = last.cut || token.cut;
            return;
        }
    }
    tokens.push_back(std::move(token));
}

std::expected<std::uint32_t, EncodeProblem> encode_line(const std::vector<LineToken>& tokens) {
    std::size_t at = 0;
    std::optional<std::uint32_t> given_word;
    if (!tokens.empty() && is_given_word(tokens[0])) {
        given_word = *parse_hex_word(tokens[0].text);
        at = 1;
    }
    // Also true for an empty list, which has no given word and ends in "no word on the line".
    if (at == tokens.size()) {
        // A data word is given by its hexadecimal alone; any other word
        // needs the mnemonic that says it is meant.
        if (given_word && decode_word(*given_word).format == WordFormat::Data) {
            return *given_word;
        }
        return std::unexpected(EncodeProblem{
            0, given_word
                   ? "the word " + hex(*given_word) +
                         " needs its mnemonic after it (as decode writes it: " + hex(*given_word) +
                         "  " + std::string(format_name(decode_word(*given_word).format)) + " ...)"
                   : std::string("no word on the line")});
    }
    const LineToken& mnemonic = tokens[at];
    const std::vector<LineToken> fields(tokens.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                        tokens.end());
    // This has to come before the layout lookup, since a data word is taken from its hexadecimal
    // and never goes through encode_word().
    if (mnemonic.text == DATA_NAME && !mnemonic.cut) {
        if (!given_word) {
            return problem(mnemonic, "a data word is given by its hexadecimal: HEX data");
        }
        if (!fields.empty()) {
            return problem(fields.front(),
                           "data has no fields, but was given " +
                               quoted(fields.front().text, '"', fields.front().cut));
        }
        // "data" must not hide a word that decodes as something else: "40a000bd data" is refused,
        // because that word is a delay.
        if (const WordFormat format = decode_word(*given_word).format; format != WordFormat::Data) {
            return problem(tokens[0], hex(*given_word) + " is not data: it is a " +
                                          std::string(format_name(format)) + " word");
        }
        return *given_word;
    }
    // A cut token could match a name by its kept part alone, so it counts as unknown.
    const WordLayout* layout = mnemonic.cut ? nullptr : layout_named(mnemonic.text);
    if (layout == nullptr) {
        std::vector<std::string_view> names{DATA_NAME};
        for (const WordLayout& known : WORD_LAYOUTS) {
            names.push_back(known.name);
        }
        return std::unexpected(EncodeProblem{.column = mnemonic.column,
                                             .message = quoted(mnemonic.text, '"', mnemonic.cut) +
                                                        " is not a mnemonic" +
                                                        did_you_mean(mnemonic.text, names, '"'),
                                             .unknown_mnemonic = true});
    }
    const auto decoded = read_fields(*layout, fields);
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    // Fields that each fit their range can still be refused by the encoder. The column is then the
    // mnemonic's, as the fault lies with the word as a whole.
    const auto word = encode_word(*decoded);
    if (!word) {
        return problem(mnemonic, "the encoder refuses it: " + to_string(word.error()));
    }
    // Catches a line where only one side was edited: "40a000bd delay cycles=188" is refused, since
    // that word says 189. In the message, substr() drops the hexadecimal word and the two blanks
    // after it, leaving the mnemonic and its fields.
    if (given_word && *given_word != *word) {
        return problem(
            tokens[0],
            "the word " + hex(*given_word) + " is not " +
                std::string(format_decoded_word(*decoded).view().substr(WORD_TEXT_LENGTH + 2)) +
                ", which is " + hex(*word));
    }
    return *word;
}

}  // namespace zarn_exchange::tool
