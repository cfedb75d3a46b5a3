// The instruction words that `decode` and `encode` read, from their
// arguments or from a stream, in pieces of any size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read/mnemonic.hpp"
#include "read/numbers.hpp"
#include "read/tokenizer.hpp"
#include "zarn_exchange/format.hpp"

namespace zarn_exchange::tool {

// Words separated by white space, commas, brackets or JSON's quotes, so that
// a row copied from a plan line ("[41800003, 40a0008b, ...]") or from its
// JSON form (["41800003","40a0008b",...]) decodes as it stands.
inline constexpr std::string_view WORD_SEPARATORS = ",[]\"";

// "0(0)->1(2)": the tiles that open a plan line.
[[nodiscard]] constexpr bool is_plan_tiles(std::string_view text) noexcept {
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        return at > start;
    };
    const auto literal = [&](std::string_view expected) {
        if (text.substr(at).starts_with(expected)) {
            at += expected.size();
            return true;
        }
        return false;
    };
    return digits() && literal("(") && digits() && literal(")->") && digits() && literal("(") &&
           digits() && literal(")") && at == text.size();
}

// Where a message puts a token: "argument 2" or "FILE:LINE:COLUMN".
class TokenPlace {
public:
    TokenPlace(std::string source, bool lines_are_arguments)
        : source_(std::move(source)), lines_are_arguments_(lines_are_arguments) {}

    void next_argument() noexcept { ++arguments_; }
    [[nodiscard]] std::uint64_t arguments() const noexcept { return arguments_; }

    [[nodiscard]] std::string at(std::uint64_t line, std::uint64_t column) const {
        if (lines_are_arguments_) {
            return "argument " + std::to_string(arguments_);
        }
        return source_ + ':' + std::to_string(line) +
               (column == 0 ? "" : ':' + std::to_string(column));
    }

private:
    std::string source_;
    bool lines_are_arguments_;
    std::uint64_t arguments_ = 0;
};

// What decode's and encode's readers share: where a token is, and the
// arguments, each read as a line of its own. Messages name an argument by its
// number among the arguments, whatever line feeds it holds; an argument
// without a word (an empty shell variable) is refused.
template <typename Reader>
class ArgumentLines {
public:
    bool feed_argument(std::string_view argument) {
        auto& reader = static_cast<Reader&>(*this);
        place_.next_argument();
        const std::uint64_t words_before = words_;
        if (!reader.feed(argument) || !reader.feed("\n")) {
            return false;
        }
        if (words_ == words_before) {
            problem_ =
                place_.at(0, 0) +
                (argument.empty() ? std::string(" is empty") : " (" + quoted(argument) + ")") +
                ": it holds no word";
            return false;
        }
        return true;
    }

    // False when reading stopped: at a bad token or line, or the handler
    // said so.
    bool feed(std::string_view bytes) {
        return tokenizer_.feed(bytes, static_cast<Reader&>(*this));
    }
    bool finish() { return tokenizer_.finish(static_cast<Reader&>(*this)); }

    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }

protected:
    ArgumentLines(std::string source, bool lines_are_arguments, std::string_view separators = {})
        : place_(std::move(source), lines_are_arguments), tokenizer_(separators) {}

    TokenPlace place_;
    std::uint64_t words_ = 0;  // words (and row headings) read so far
    std::string problem_;

private:
    Tokenizer tokenizer_;
};

// Reads words in pieces and hands each to the handler's
// `word(std::uint32_t)`, which returns false to stop; the rows of a plan
// line go to its `row(std::string_view heading)` first ("sender row of
// 0(0)->1(2)"). Stops at the first token that is not a word.
template <typename Handler>
class WordReader : public ArgumentLines<WordReader<Handler>> {
public:
    // `source` names the input in messages: "argument" or a file name.
    WordReader(std::string source, bool lines_are_arguments, Handler& handler)
        : ArgumentLines<WordReader>(std::move(source), lines_are_arguments, WORD_SEPARATORS),
          handler_(handler) {}

private:
    using ArgumentLines<WordReader>::place_;
    using ArgumentLines<WordReader>::words_;
    using ArgumentLines<WordReader>::problem_;

    friend class Tokenizer;

    bool token(const Token& token) {
        if (!token.cut && is_plan_tiles(token.text)) {
            tiles_ = token.text;
            return true;
        }
        for (const std::string_view label : {SENDER_ROW_LABEL, RECEIVER_ROW_LABEL}) {
            if (!token.cut && token.text == label) {
                ++words_;  // a row heading is something to show
                std::string heading(label.substr(0, label.size() - 1));
                heading += " row";
                if (!tiles_.empty()) {
                    heading += " of " + tiles_;
                }
                return handler_.row(heading);
            }
        }
        const auto word = parse_hex_word(token.text);
        if (!word || token.cut) {
            problem_ = place_.at(token.line, token.column) + ": " +
                       describe_hex_word_problem(token.text, token.cut);
            return false;
        }
        ++words_;
        return handler_.word(*word);
    }

    bool line_end(std::uint64_t /*line*/) {
        tiles_.clear();  // a plan line's tiles head only its own rows
        return true;
    }

    Handler& handler_;
    std::string tiles_;
};

// Reads encode's lines in pieces and hands the word of each to the
// handler's `word(std::uint32_t)`, which returns false to stop. Stops at the
// first line that does not give a word.
template <typename Handler>
class MnemonicReader : public ArgumentLines<MnemonicReader<Handler>> {
public:
    // Only white space separates: "delay cycles=189" has no comma, and a
    // comma in a line is a mistake to show.
    MnemonicReader(std::string source, bool lines_are_arguments, Handler& handler)
        : ArgumentLines<MnemonicReader>(std::move(source), lines_are_arguments),
          handler_(handler) {}

private:
    using ArgumentLines<MnemonicReader>::place_;
    using ArgumentLines<MnemonicReader>::words_;
    using ArgumentLines<MnemonicReader>::problem_;

    friend class Tokenizer;

    // A line holds a word and at most three fields; more is refused when
    // the line ends, so only the first one past them is kept.
    static constexpr std::size_t MAX_LINE_TOKENS = 2 + MAX_OPERANDS + 1;

    bool token(const Token& token) {
        if (tokens_.size() < MAX_LINE_TOKENS) {
            add_line_token(tokens_, LineToken{std::string(token.text), token.cut, token.column});
        }
        return true;
    }

    bool line_end(std::uint64_t line) {
        if (tokens_.empty()) {
            return true;
        }
        auto word = tokens_.size() == MAX_LINE_TOKENS
                        ? std::expected<std::uint32_t, EncodeProblem>(std::unexpected(EncodeProblem{
                              tokens_.back().column,
                              quoted(tokens_.back().text) + " is one field too many"}))
                        : encode_line(tokens_);
        tokens_.clear();
        if (!word) {
            problem_ = place_.at(line, word.error().column) + ": " + word.error().message;
            return false;
        }
        ++words_;
        return handler_.word(*word);
    }

    Handler& handler_;
    std::vector<LineToken> tokens_;
};

}  // namespace zarn_exchange::tool
