// The instruction words that `decode` and `encode` read, from their
// arguments or from a stream, in pieces of any size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "read/word_place.hpp"

namespace zarn_exchange::tool {

// What a reader of words hands over, each call returning false to stop: a
// word, with its place in a plan when the input gives it, and the heading
// of a row of a plan line before its words ("sender row of 0(0)->1(2)").
class WordSink {
public:
    virtual bool word(std::uint32_t word, const WordPlace& place) = 0;
    virtual bool row(std::string_view heading) = 0;

protected:
    WordSink() = default;
    WordSink(const WordSink&) = default;
    WordSink& operator=(const WordSink&) = default;
    WordSink(WordSink&&) = default;
    WordSink& operator=(WordSink&&) = default;
    ~WordSink() = default;
};

// What decode's and encode's readers share: the arguments, each read as a
// line of its own, or a stream in pieces. Messages name an argument by its
// number among the arguments, whatever line feeds it holds; an argument
// without a word (an empty shell variable) is refused.
class LineReader {
public:
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    LineReader(LineReader&&) = delete;
    LineReader& operator=(LineReader&&) = delete;
    virtual ~LineReader();

    bool feed_argument(std::string_view argument);
    // False when reading stopped: at a bad token or line, or the sink said
    // so.
    bool feed(std::string_view bytes);
    bool finish();

    // Why reading stopped at bad input: "FILE:LINE:COLUMN: ..." or
    // "argument N: ...". Empty when it did not.
    [[nodiscard]] const std::string& problem() const noexcept;
    // Whether the problem is a name that is no mnemonic: the caller may add
    // where the mnemonics are listed.
    [[nodiscard]] bool problem_is_unknown_mnemonic() const noexcept;

    // What reads the lines, each reader its own (word_reader.cpp).
    class State;

protected:
    explicit LineReader(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

// Reads words in pieces and hands each to the sink; the rows of a plan line
// go to its row() first. Stops at the first token that is not a word.
//
// Every form of the tool's output reads as it stands: a plan line gives its
// rows' words; a refusal line ("0->0 error=DuplicateTile"), batch's line for
// a malformed request ("malformed=...") and the indented lines of an
// explanation after either give none; a line that is a JSON object gives the
// words of its "sender" and "receiver" arrays, or its "word" (decode's own
// JSON). A line of an explanation's row met on its own ("0  41800003
// opening") is refused whole, rather than read as the words 0 and 41800003.
class WordReader final : public LineReader {
public:
    // `source` names the input in messages: "argument" or a file name.
    WordReader(std::string source, bool lines_are_arguments, WordSink& sink);
};

// Reads encode's lines in pieces and hands the word of each to the sink
// (in no row). Stops at the first line that does not give a word.
class MnemonicReader final : public LineReader {
public:
    MnemonicReader(std::string source, bool lines_are_arguments, WordSink& sink);
};

}  // namespace zarn_exchange::tool
