#include "numbers.hpp"

#include "tokenizer.hpp"

namespace zarn_exchange::tool {

std::string describe_number_problem(std::string_view what, std::string_view text, bool cut,
                                    NumberProblem problem, std::uint64_t maximum) {
    std::string message(what);
    if (!message.empty()) {
        message += ' ';
    }
    message += '"';
    message += printable(text);
    if (cut) {
        message += "...";
    }
    message += '"';
    switch (problem) {
    case NumberProblem::NotDecimal:
        message += " is not a decimal number from 0 to " + std::to_string(maximum);
        break;
    case NumberProblem::TooLarge: message += " is above " + std::to_string(maximum); break;
    case NumberProblem::TooLong: message += " is too long for a number"; break;
    case NumberProblem::NotHexWord:
        message += " is not a hexadecimal word (1 to 8 hex digits, 0x optional)";
        break;
    }
    return message;
}

}  // namespace zarn_exchange::tool
