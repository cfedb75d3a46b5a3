/*
 * Puts into words why a number was refused, from the NumberProblem a parser returned and the text
 * it was given.
 */
#include "read/numbers.hpp"

#include "text/escape.hpp"

namespace zarn_exchange::tool {
namespace {

// `WHAT "text"`, or `"text..."` when the token was longer than what is kept.
std::string named_quoted(std::string_view what, std::string_view text, bool cut) {
    // With an empty `what` the message starts at the quote, without a leading blank.
    return what.empty() ? quoted(text, '"', cut) : std::string(what) + ' ' + quoted(text, '"', cut);
}

}  // namespace

std::string describe_number_problem(std::string_view what, std::string_view text, bool cut,
                                    NumberProblem problem, std::uint64_t maximum) {
    std::string message = named_quoted(what, text, cut);
    switch (problem) {
    case NumberProblem::NotDecimal:
        message += " is not a decimal number from 0 to " + std::to_string(maximum);
        break;
    case NumberProblem::NotTileNumber:
        message += " is not a number from 0 to " + std::to_string(maximum) +
                   " (decimal, or hexadecimal after 0x)";
        break;
    case NumberProblem::TooLarge: message += " is above " + std::to_string(maximum); break;
    case NumberProblem::TooLong: message += " is too long for a number"; break;
    // Both hexadecimal problems drop the message begun above, and with it `what` and `maximum`,
    // which have no place in that wording.
    case NumberProblem::NotHexWord:
    case NumberProblem::UpperHalfSet: return describe_hex_word_problem(text, cut);
    }
    return message;
}

std::string describe_hex_word_problem(std::string_view text, bool cut) {
    // Parses again to learn which problem it was, as the caller passes only the text. A cut token
    // never gets the upper-half message, since its last digits are unknown.
    if (!cut && parse_hex_word(text) == std::unexpected(NumberProblem::UpperHalfSet)) {
        // UpperHalfSet means exactly 16 digits after any prefix, so counting from the end skips
        // "0x": "0x0000000141800003" shows 00000001.
        const std::string_view digits = text.substr(text.size() - 16);
        return quoted(text) + " is not a 32-bit word: its upper half " +
               std::string(digits.substr(0, 8)) + " is not 0";
    }
    return quoted(text, '"', cut) + " is not a hexadecimal word (1 to 8 hex digits, 0x optional)";
}

}  // namespace zarn_exchange::tool
