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

class WordReader {
public:
    // `source` names the input in messages: "argument" or a file name.
    WordReader(std::string source, bool lines_are_arguments)
        : source_(std::move(source)), lines_are_arguments_(lines_are_arguments) {}

    template <typename OnWord>
    bool feed(std::string_view bytes, OnWord&& on_word) {
        Handler<OnWord> handler{*this, on_word};
        return tokenizer_.feed(bytes, handler);
    }
    // One whole argument, as a line of its own. Messages name it by its
    // number among the arguments, whatever line feeds it holds.
    template <typename OnWord>
    bool feed_argument(std::string_view argument, OnWord&& on_word) {
        ++arguments_;
        return feed(argument, on_word) && feed("\n", on_word);
    }
    template <typename OnWord>
    bool finish(OnWord&& on_word) {
        Handler<OnWord> handler{*this, on_word};
        return tokenizer_.finish(handler);
    }

    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }

private:
    template <typename OnWord>
    struct Handler {
        WordReader& reader;
        OnWord& on_word;
        bool token(const Token& token) {
            const auto word = parse_hex_word(token.text);
            if (!word || token.cut) {
                reader.problem_ =
                    (reader.lines_are_arguments_
                         ? "argument " + std::to_string(reader.arguments_)
                         : reader.source_ + ':' + std::to_string(token.line) + ':' +
                               std::to_string(token.column)) +
                    ": " +
                    describe_number_problem("", token.text, token.cut, NumberProblem::NotHexWord, 0);
                return false;
            }
            return on_word(*word);
        }
        bool line_end(std::uint64_t) const noexcept { return true; }
    };

    std::string source_;
    bool lines_are_arguments_;
    std::uint64_t arguments_ = 0;
    Tokenizer tokenizer_{Comments::Anywhere, WORD_SEPARATORS};
    std::string problem_;
};

}  // namespace zarn_exchange::tool
