/*
 * Words the refusals of number arguments: the offending text is quoted first, then the reason is
 * appended. The decimal form hands hexadecimal problems over to the other function.
 */
#include "numbers.hpp"

#include "tokenizer.hpp"

namespace zarn_exchange::tool {
namespace {

// `WHAT "text"`, or `"text..."` when the token was longer than what is kept.
std::string quoted(std::string_view what, std::string_view text, bool cut) {
    std::string message(what);
    // An empty `what` adds no blank, so the message then opens with the quote itself.
    if (!message.empty()) {
        message += ' ';
    }
    message += '"';
    message += printable(text);
    if (cut) {
        message += "...";
    }
    message += '"';
    return message;
}

}  // namespace

std::string describe_number_problem(std::string_view what, std::string_view text, bool cut,
                                    NumberProblem problem, std::uint64_t maximum) {
    std::string message = quoted(what, text, cut);
    switch (problem) {
    case NumberProblem::NotDecimal:
        message += " is not a decimal number from 0 to " + std::to_string(maximum);
        break;
    case NumberProblem::TooLarge: message += " is above " + std::to_string(maximum); break;
    case NumberProblem::TooLong: message += " is too long for a number"; break;
    // Starts a fresh message: the one built above, with `what` in it, is dropped, and `maximum`
    // plays no part.
    case NumberProblem::NotHexWord: return describe_hex_word_problem(text, cut);
    }
    return message;
}

std::string describe_hex_word_problem(std::string_view text, bool cut) {
    return quoted("", text, cut) + " is not a hexadecimal word (1 to 8 hex digits, 0x optional)";
}

}  // namespace zarn_exchange::tool
