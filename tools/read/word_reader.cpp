#include "read/word_reader.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "read/batch_reader.hpp"
#include "read/mnemonic.hpp"
#include "read/numbers.hpp"
#include "read/plan_object_reader.hpp"
#include "read/tokenizer.hpp"
#include "text/escape.hpp"
#include "text/wording.hpp"
#include "zarn_exchange/format.hpp"
#include "zarn_exchange/words.hpp"

namespace zarn_exchange::tool {

// Behind a LineReader's calls: each reader's handler of the tokenizer.
class LineReader::State {
public:
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    State(State&&) = delete;
    State& operator=(State&&) = delete;
    virtual ~State() = default;

    virtual bool feed_argument(std::string_view argument) = 0;
    virtual bool feed(std::string_view bytes) = 0;
    virtual bool finish() = 0;

    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }
    [[nodiscard]] bool problem_is_unknown_mnemonic() const noexcept { return unknown_mnemonic_; }

protected:
    State() = default;

    std::string problem_;
    bool unknown_mnemonic_ = false;
};

namespace {

// Words separated by white space, commas, brackets or JSON's quotes, so that
// a row copied from a plan line ("[41800003, 40a0008b, ...]") or from its
// JSON form (["41800003","40a0008b",...]) decodes as it stands.
constexpr std::string_view WORD_SEPARATORS = ",[]\"";

// "0(0)->1(2)": the tiles that open a plan line; "0->0" those that open a
// refusal line.
[[nodiscard]] constexpr bool is_answer_tiles(std::string_view text, bool physical) noexcept {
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
    const auto tile = [&] {
        return digits() && (!physical || (literal("(") && digits() && literal(")")));
    };
    return tile() && literal("->") && tile() && at == text.size();
}
[[nodiscard]] constexpr bool is_plan_tiles(std::string_view text) noexcept {
    return is_answer_tiles(text, true);
}
[[nodiscard]] constexpr bool is_refusal_tiles(std::string_view text) noexcept {
    return is_answer_tiles(text, false);
}
static_assert(is_plan_tiles("0(0)->1(2)") && !is_plan_tiles("0->1"));

// The tiles of "0(0)->1(2)", which is_plan_tiles() accepts.
[[nodiscard]] PlanTiles plan_tiles(std::string_view text) {
    PlanTiles tiles;
    std::size_t number = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            tiles.numbers[number] += c;
        } else if (!tiles.numbers[number].empty()) {
            ++number;
        }
    }
    return tiles;
}
static_assert(is_refusal_tiles("1436->1436") && !is_refusal_tiles("0(0)->1(2)"));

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
        return input_place(source_, line, column);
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
class ArgumentLines : public LineReader::State {
public:
    bool feed_argument(std::string_view argument) override {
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
    bool feed(std::string_view bytes) override {
        return tokenizer_.feed(bytes, static_cast<Reader&>(*this));
    }
    bool finish() override { return tokenizer_.finish(static_cast<Reader&>(*this)); }

    // The line being read, and the column of its last byte read.
    [[nodiscard]] std::uint64_t line() const noexcept { return tokenizer_.line(); }
    [[nodiscard]] std::uint64_t column() const noexcept { return tokenizer_.column(); }

protected:
    ArgumentLines(std::string source, bool lines_are_arguments, std::string_view separators = {})
        : place_(std::move(source), lines_are_arguments), tokenizer_(separators) {}

    TokenPlace place_;
    std::uint64_t words_ = 0;  // words (and row headings) read so far

private:
    Tokenizer tokenizer_;
};

// A WordReader's lines: the tokenizer's handler for lines, and the object
// reader's for lines that are JSON objects.
class WordLines final : public ArgumentLines<WordLines>, private PlanObjectHandler {
    using Lines = ArgumentLines<WordLines>;

public:
    WordLines(std::string source, bool lines_are_arguments, WordSink& handler)
        : Lines(std::move(source), lines_are_arguments, WORD_SEPARATORS), handler_(handler) {}

    // Hands the tokenizer every line but those that are JSON objects, which
    // go to the object reader; a piece without '{' goes through whole.
    bool feed(std::string_view bytes) override {
        if (!object_.active() && bytes.find('{') == std::string_view::npos) {
            note_blanks(bytes);
            return Lines::feed(bytes);
        }
        while (!bytes.empty()) {
            const std::size_t line_feed = bytes.find('\n');
            const std::string_view line = bytes.substr(0, line_feed);
            if (object_.active()) {
                if (!object_.feed(line, *this)) {
                    return stop_in_object();
                }
                if (line_feed == std::string_view::npos) {
                    return true;
                }
                if (!end_object() || !Lines::feed("\n")) {
                    return false;
                }
                line_blank_ = true;
                bytes.remove_prefix(line_feed + 1);
                continue;
            }
            const std::size_t first = line.find_first_not_of(BLANKS);
            if (line_blank_ && first != std::string_view::npos && line[first] == '{') {
                if (!Lines::feed(line.substr(0, first))) {
                    return false;
                }
                object_.start(this->line(), this->column() + 1);
                bytes.remove_prefix(first);
                continue;
            }
            const std::string_view piece =
                bytes.substr(0, line_feed == std::string_view::npos ? bytes.size() : line_feed + 1);
            note_blanks(piece);
            if (!Lines::feed(piece)) {
                return false;
            }
            bytes.remove_prefix(piece.size());
        }
        return true;
    }

    bool finish() override {
        if (object_.active() && !end_object()) {
            return false;
        }
        return Lines::finish();
    }

    // An argument explains nothing of the one before it.
    bool feed_argument(std::string_view argument) override {
        after_answer_ = false;
        return Lines::feed_argument(argument);
    }

private:
    using Lines::place_;
    using Lines::problem_;
    using Lines::words_;

    friend Lines;
    friend class tool::Tokenizer;

    // Whether the line read so far holds only blanks, after `bytes`.
    void note_blanks(std::string_view bytes) noexcept {
        const std::size_t line_feed = bytes.rfind('\n');
        const std::string_view rest =
            line_feed == std::string_view::npos ? bytes : bytes.substr(line_feed + 1);
        line_blank_ = (line_blank_ || line_feed != std::string_view::npos) &&
                      rest.find_first_not_of(BLANKS) == std::string_view::npos;
    }

    // Reading stopped in an object: at a bad word (its message already
    // written), the handler's wish, or a fault of the object itself.
    bool stop_in_object() {
        if (!object_.problem().empty()) {
            problem_ = place_.at(object_.line(), object_.column()) + ": " + object_.problem();
        }
        return false;
    }

    // The object's line ends: a whole object is an answer, as a plan line is.
    bool end_object() {
        if (!object_.finish(*this)) {
            return stop_in_object();
        }
        row_.reset();
        ++words_;  // a refusal's object is read, though it gives no word
        after_answer_ = false;  // nothing explains an object on the lines after it
        return true;
    }

    bool token(const Token& token) {
        const bool first_on_line = line_tokens_++ == 0;
        if (skip_line_) {
            return true;
        }
        if (first_on_line) {
            if (after_answer_ && token.column > 1) {
                skip_line_ = true;  // a line of the explanation after a plan or refusal line
                return true;
            }
            after_answer_ = false;
            if (!token.cut && is_refusal_tiles(token.text)) {
                refusal_ = RefusalTiles{std::string(token.text), token.line, token.column};
                return true;
            }
            if (!token.cut && token.text.starts_with(MALFORMED_KEY) &&
                token.text.substr(MALFORMED_KEY.size()).starts_with('=')) {
                skip_line_ = true;  // the message holds no word
                ++words_;
                return true;
            }
            if (token.text.size() == 1 && token.text[0] >= '0' &&
                static_cast<std::size_t>(token.text[0] - '0') < ROW_WORDS) {
                held_ = HeldWords{
                    .index = {static_cast<std::uint32_t>(token.text[0] - '0'), token.column},
                    .word = std::nullopt};
                return true;
            }
        }
        if (held_) {
            return held_token(token);
        }
        if (refusal_) {
            if (!token.text.starts_with(ERROR_KEY) ||
                !token.text.substr(ERROR_KEY.size()).starts_with('=')) {
                return refusal_is_bad_word();
            }
            refusal_.reset();
            after_answer_ = true;
            ++words_;
            rendering_depth_ = bracket_depth(token.text.substr(ERROR_KEY.size() + 1));
            in_rendering_ = true;
            return true;
        }
        if (in_rendering_) {
            // The error's rendering: NAME, NAME(...) or NAME { ... }.
            if (rendering_depth_ == 0 && token.text != "{") {
                in_rendering_ = false;
            } else {
                rendering_depth_ += bracket_depth(token.text);
                return true;
            }
        }
        if (!token.cut && is_plan_tiles(token.text)) {
            tiles_ = plan_tiles(token.text);
            after_answer_ = true;
            return true;
        }
        for (const RowName row : {RowName::Sender, RowName::Receiver}) {
            if (!token.cut && token.text.size() == row_name(row).size() + 1 &&
                token.text.starts_with(row_name(row)) && token.text.back() == '=') {
                return this->row(row, tiles_);
            }
        }
        return word_token(token, WordBase::Hex);
    }

    // The brackets a token of an error's rendering opens, less those it closes.
    static std::int64_t bracket_depth(std::string_view text) noexcept {
        std::int64_t depth = 0;
        for (const char c : text) {
            depth += (c == '(' || c == '{') ? 1 : (c == ')' || c == '}') ? -1 : 0;
        }
        return depth;
    }

    // The second or third token of a line that may be an explanation's row,
    // "INDEX  WORD  MNEMONIC ...": held back until it is told.
    bool held_token(const Token& token) {
        HeldWords& held = *held_;
        if (!held.word) {
            const auto word = parse_hex_word(token.text);
            if (!token.cut && token.text.size() == WORD_TEXT_LENGTH && word) {
                held.word = HeldWord{*word, token.column};
                return true;
            }
        } else if (!token.cut && is_mnemonic(token.text)) {
            const HeldWord index = held.index;
            held_.reset();
            problem_ = place_.at(token.line, index.column) +
                       ": this is a line of an explanation's row (INDEX  WORD  MNEMONIC): give "
                       "the word alone, or the plan line it explains";
            return false;
        }
        return release_held() && this->token(token);
    }

    [[nodiscard]] static bool is_mnemonic(std::string_view text) noexcept {
        return text == format_name(WordFormat::Data) ||
               std::any_of(WORD_LAYOUTS.begin(), WORD_LAYOUTS.end(),
                           [text](const WordLayout& layout) { return text == layout.name; });
    }

    // The held tokens were words after all.
    bool release_held() {
        if (!held_) {
            return true;
        }
        const HeldWords held = *held_;
        held_.reset();
        if (!add_word(held.index.value)) {
            return false;
        }
        return !held.word || add_word(held.word->value);
    }

    bool line_end(std::uint64_t /*line*/) {
        if (!release_held()) {
            return false;
        }
        tiles_.reset();  // a plan line's tiles head only its own rows
        row_.reset();
        line_tokens_ = 0;
        skip_line_ = false;
        in_rendering_ = false;
        if (refusal_) {  // tiles and nothing after them
            return refusal_is_bad_word();
        }
        return true;
    }

    // A row begins, on a plan line or in a JSON object.
    bool row(RowName row, const std::optional<PlanTiles>& tiles) override {
        row_ = OpenRow{row, 0, tiles};
        ++words_;  // a row heading is something to show
        return handler_.row(row_heading(row, tiles));
    }
    bool end_row() override {
        row_.reset();
        return true;
    }

    // A token that must be a word, from a line or a JSON object's row.
    bool word_token(const Token& token, WordBase base) override {
        const auto word = read_word(token, base);
        return word && add_word(*word);
    }

    // The word of an object of decode's own JSON, headed as its row was
    // when it is the row's first.
    bool object_word(const Token& token, WordBase base, const WordPlace& place) override {
        const auto word = read_word(token, base);
        if (!word) {
            return false;
        }
        if (place.row && place.index == 0) {
            ++words_;
            if (!handler_.row(row_heading(*place.row, place.tiles))) {
                return false;
            }
        }
        ++words_;
        return handler_.word(*word, place);
    }

    std::optional<std::uint32_t> read_word(const Token& token, WordBase base) {
        if (base == WordBase::Decimal) {
            const auto value = parse_decimal_token(token, MAX_WORD_VALUE);
            if (!value) {
                problem_ = place_.at(token.line, token.column) + ": " +
                           quoted(token.text, '"', token.cut) +
                           " is not a word: a number in a JSON row is the word's value in "
                           "decimal, 0 to " +
                           std::to_string(MAX_WORD_VALUE);
                return std::nullopt;
            }
            return static_cast<std::uint32_t>(*value);
        }
        const auto word = parse_hex_word(token.text);
        if (!word || token.cut) {
            bad_word(token);
            return std::nullopt;
        }
        return *word;
    }

    // A word, at the next index of the row it is in; a row's words past its
    // last index stand outside it.
    bool add_word(std::uint32_t word) {
        WordPlace place;
        if (row_ && row_->next < ROW_WORDS) {
            place = WordPlace{.row = row_->row, .index = row_->next++, .tiles = row_->tiles};
        }
        ++words_;
        return handler_.word(word, place);
    }

    bool bad_word(const Token& token) {
        problem_ = place_.at(token.line, token.column) + ": " +
                   describe_hex_word_problem(token.text, token.cut);
        return false;
    }

    // "0->0", when no error follows it.
    bool refusal_is_bad_word() {
        const RefusalTiles tiles = *refusal_;
        refusal_.reset();
        return bad_word(Token{.text = tiles.text, .line = tiles.line, .column = tiles.column});
    }

    static constexpr std::uint64_t MAX_WORD_VALUE = 0xFFFFFFFF;

    struct RefusalTiles {
        std::string text;
        std::uint64_t line = 0;
        std::uint64_t column = 0;
    };
    struct HeldWord {
        std::uint32_t value = 0;  // the index, or the word
        std::uint64_t column = 0;
    };
    struct HeldWords {
        HeldWord index;
        std::optional<HeldWord> word;
    };
    struct OpenRow {
        RowName row;
        std::size_t next = 0;  // the index of its next word
        std::optional<PlanTiles> tiles;
    };

    WordSink& handler_;
    PlanObjectReader object_;
    std::optional<PlanTiles> tiles_;
    std::optional<OpenRow> row_;
    std::optional<RefusalTiles> refusal_;  // the tiles that open a line, before their error
    std::optional<HeldWords> held_;
    std::uint64_t line_tokens_ = 0;
    std::int64_t rendering_depth_ = 0;  // brackets open in an error's rendering
    bool in_rendering_ = false;
    bool skip_line_ = false;
    bool after_answer_ = false;  // the last line with tokens was a plan or refusal line
    bool line_blank_ = true;     // the current line holds only blanks so far
};

// A MnemonicReader's lines: the tokenizer's handler.
class MnemonicLines final : public ArgumentLines<MnemonicLines> {
    using Lines = ArgumentLines<MnemonicLines>;

public:
    // Only white space separates: "delay cycles=189" has no comma, and a
    // comma in a line is a mistake to show.
    MnemonicLines(std::string source, bool lines_are_arguments, WordSink& handler)
        : Lines(std::move(source), lines_are_arguments), handler_(handler) {}

private:
    using Lines::place_;
    using Lines::problem_;
    using Lines::words_;

    friend class tool::Tokenizer;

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
            unknown_mnemonic_ = word.error().unknown_mnemonic;
            return false;
        }
        ++words_;
        return handler_.word(*word, WordPlace{});
    }

    WordSink& handler_;
    std::vector<LineToken> tokens_;
};

}  // namespace

LineReader::LineReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
LineReader::~LineReader() = default;
bool LineReader::feed_argument(std::string_view argument) {
    return state_->feed_argument(argument);
}
bool LineReader::feed(std::string_view bytes) { return state_->feed(bytes); }
bool LineReader::finish() { return state_->finish(); }
const std::string& LineReader::problem() const noexcept { return state_->problem(); }
bool LineReader::problem_is_unknown_mnemonic() const noexcept {
    return state_->problem_is_unknown_mnemonic();
}

WordReader::WordReader(std::string source, bool lines_are_arguments, WordSink& sink)
    : LineReader(std::make_unique<WordLines>(std::move(source), lines_are_arguments, sink)) {}

MnemonicReader::MnemonicReader(std::string source, bool lines_are_arguments, WordSink& sink)
    : LineReader(std::make_unique<MnemonicLines>(std::move(source), lines_are_arguments, sink)) {}

}  // namespace zarn_exchange::tool
