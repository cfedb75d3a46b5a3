// The instruction words that `decode` reads, from its arguments or from a
// stream, in pieces of any size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "numbers.hpp"
#include "tokenizer.hpp"

namespace zarn_exchange::tool {

// Words separated by white space, commas or brackets, so that a row copied
// from a plan line ("[41800003, 40a0008b, ...]") decodes as it stands.
inline constexpr std::string_view WORD_SEPARATORS = ",[]";

// Reads words in pieces and hands each to `on_word(std::uint32_t)`, which
// returns false to stop. Stops at the first token that is not a word.
template <typename OnWord>
class WordReader {
public:
    // `source` names the input in messages: "argument" or a file name.
    WordReader(std::string source, bool lines_are_arguments, OnWord on_word)
        : source_(std::move(source)),
          lines_are_arguments_(lines_are_arguments),
          on_word_(std::move(on_word)) {}

    // False when reading stopped: at a bad token, or on_word said so.
    bool feed(std::string_view bytes) { return tokenizer_.feed(bytes, *this); }
    // One whole argument, as a line of its own. Messages name it by its
    // number among the arguments, whatever line feeds it holds.
    bool feed_argument(std::string_view argument) {
        ++arguments_;
        return feed(argument) && feed("\n");
    }
    bool finish() { return tokenizer_.finish(*this); }

    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }

private:
    friend class Tokenizer;

    bool token(const Token& token) {
        const auto word = parse_hex_word(token.text);
        if (!word || token.cut) {
            problem_ = (lines_are_arguments_
                            ? "argument " + std::to_string(arguments_)
                            : source_ + ':' + std::to_string(token.line) + ':' +
                                  std::to_string(token.column)) +
                       ": " + describe_hex_word_problem(token.text, token.cut);
            return false;
        }
        return on_word_(*word);
    }

    std::string source_;
    bool lines_are_arguments_;
    OnWord on_word_;
    std::uint64_t arguments_ = 0;
    Tokenizer tokenizer_{Comments::Anywhere, WORD_SEPARATORS};
    std::string problem_;
};

}  // namespace zarn_exchange::tool
