// decode's word parser, on standard input and on arguments. The first byte
// chooses how the rest is cut into pieces (its low 6 bits, 0: whole) and
// whether the rest is standard input or arguments separated by NUL bytes
// (bit 7), which no argument can hold.
//
// Checked: the words read, whole and in pieces, are the ones a plain reading
// of the text finds, up to the first token that is not a word, which is
// refused with its line and column (or its argument's number); the rows of a
// plan line get a heading; a refusal line ("5->5 error=...", words after its
// error's rendering aside), batch's "malformed=..." line and the indented
// lines after a plan or refusal line give no word; a row of an explanation
// met alone ("0  41800003  opening") is refused at its index; from a line that is a JSON
// object on, the reading is the same in any pieces and begins with the words
// before it; every word decodes and encodes back to itself, and
// its text line read back gives the word again; `decode` prints one such line
// per word (and heading), then exits 0, or 2 with the message naming the bad
// token's place or the argument that holds no word. Standard input may start
// with a byte-order mark, which is skipped.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness.hpp"
#include "io/exit_status.hpp"
#include "pieces.hpp"
#include "read/tokenizer.hpp"
#include "read/word_reader.hpp"
#include "text/escape.hpp"
#include "zarn_exchange/decode.hpp"

namespace zarn_fuzz {
namespace {

namespace zx = zarn_exchange;
namespace tool = zarn_exchange::tool;

constexpr std::string_view SEPARATORS = " \t\r\v\f,[]\"";

struct BadToken {
    std::uint64_t line = 0;  // or the argument, 1-based
    std::uint64_t column = 0;
    std::string_view text;
    bool explanation_row = false;  // the index that opens a row of an explanation
};

// What decode shows for each word or row heading, in order.
struct Item {
    std::uint32_t word = 0;
    std::string heading;  // empty: a word
    friend bool operator==(const Item&, const Item&) = default;
};

struct Expected {
    std::vector<Item> items;
    std::optional<BadToken> bad;
    bool empty_argument = false;  // an argument held no word
    // A line that is a JSON object was met: what it and the lines after it
    // give is not worked out here, only that a reading begins with `items`.
    bool object_met = false;
    bool after_answer = false;  // the last line with fields opened with a plan or refusal
    std::size_t refusals = 0;   // refusal lines read: something read, though no word
};

// "12->45", as a refusal line starts.
bool is_refusal_tiles(std::string_view text) {
    const std::size_t arrow = text.find("->");
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return arrow != std::string_view::npos && digits(text.substr(0, arrow)) &&
           digits(text.substr(arrow + 2));
}

// "12(3)->45(6)", as a plan line starts.
bool is_tiles(std::string_view text) {
    std::size_t at = 0;
    for (const std::string_view part : {"(", ")->", "(", ")"}) {
        const std::size_t digits = text.substr(at).find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string_view::npos ||
            !text.substr(at + digits).starts_with(part)) {
            return false;
        }
        at += digits + part.size();
    }
    return at == text.size();
}

std::optional<std::uint32_t> hex_word(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    // Or 16 digits, as 64-bit dumps pad a word, if the value fits in 32 bits.
    if (text.empty() || (text.size() > 8 && text.size() != 16)) {
        return std::nullopt;
    }
    std::uint64_t word = 0;
    for (const char c : text) {
        const auto at = std::string_view("0123456789abcdef0123456789ABCDEF").find(c);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        word = word * 16 + at % 16;
    }
    if (word > 0xFFFFFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(word);
}

// The brackets the kept part of a token opens, less those it closes.
std::int64_t bracket_depth(std::string_view field) {
    std::int64_t depth = 0;
    for (const char c : field.substr(0, tool::Tokenizer::MAX_TOKEN_LENGTH)) {
        depth += (c == '(' || c == '{') ? 1 : (c == ')' || c == '}') ? -1 : 0;
    }
    return depth;
}

bool is_mnemonic(std::string_view field) {
    constexpr std::array<std::string_view, 8> NAMES{
        "opening", "closing", "delay", "delay_pic", "delay_xpic", "send", "send_off", "data"};
    return std::ranges::any_of(NAMES, [field](std::string_view name) { return field == name; });
}

// Reads `text` line by line into `expected`, numbering its lines from
// `first_line`; false at the first bad token.
bool expect(std::string_view text, std::uint64_t first_line, Expected& expected) {
    const auto lines = split_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t first_byte = lines[i].find_first_not_of(" \t\r\v\f");
        if (first_byte != std::string_view::npos && lines[i][first_byte] == '{') {
            expected.object_met = true;
            return true;
        }
        const std::string_view line = lines[i].substr(0, lines[i].find('#'));
        std::string_view tiles;
        const auto fields = split_fields(line, SEPARATORS);
        std::size_t first_word = 0;
        const auto bad_at = [&](std::string_view field) {
            expected.bad = BadToken{
                first_line + i, static_cast<std::uint64_t>(field.data() - line.data()) + 1, field};
            return false;
        };
        if (!fields.empty()) {
            // The indented lines after a plan or refusal line explain it.
            if (expected.after_answer && fields[0].data() != line.data()) {
                continue;
            }
            expected.after_answer = false;
            const bool whole = fields[0].size() <= tool::Tokenizer::MAX_TOKEN_LENGTH;
            if (whole && is_refusal_tiles(fields[0])) {
                if (fields.size() < 2 || !fields[1].starts_with("error=")) {
                    return bad_at(fields[0]);
                }
                expected.after_answer = true;
                ++expected.refusals;  // a refusal gives no word
                // Its error's rendering: NAME, NAME(...) or NAME { ... }; words may follow.
                first_word = 2;
                std::int64_t depth = bracket_depth(fields[1]);
                while (first_word < fields.size() && (depth != 0 || fields[first_word] == "{")) {
                    depth += bracket_depth(fields[first_word++]);
                }
            } else if (whole && fields[0].starts_with("malformed=")) {
                ++expected.refusals;  // batch's answer to a malformed line gives no word
                continue;
            } else if (fields.size() >= 3 && fields[0].size() == 1 && fields[0][0] >= '0' &&
                       fields[0][0] <= '8' && fields[1].size() == 8 && hex_word(fields[1]) &&
                       is_mnemonic(fields[2])) {
                bad_at(fields[0]);
                expected.bad->explanation_row = true;
                return false;
            }
        }
        for (std::size_t f = first_word; f < fields.size(); ++f) {
            const std::string_view field = fields[f];
            if (field.size() <= tool::Tokenizer::MAX_TOKEN_LENGTH && is_tiles(field)) {
                tiles = field;
                expected.after_answer = true;
                continue;
            }
            if (field == "sender=" || field == "receiver=") {
                std::string heading = std::string(field.substr(0, field.size() - 1)) + " row";
                if (!tiles.empty()) {
                    heading += " of " + std::string(tiles);
                }
                expected.items.push_back({0, heading});
                continue;
            }
            const auto word = hex_word(field);
            if (!word) {
                return bad_at(field);
            }
            expected.items.push_back({*word, {}});
        }
    }
    return true;
}

// The word a decoded text line stands for, read back from its mnemonic and
// fields: "7e800001  send words=53 direction=1 base_word=0".
std::optional<std::uint32_t> read_back(std::string_view line) {
    const auto fields = split_fields(line, " ");
    if (fields.size() < 2) {
        return std::nullopt;
    }
    zx::DecodedWord decoded;
    bool known = false;
    for (const auto format :
         {zx::WordFormat::Opening, zx::WordFormat::Closing, zx::WordFormat::Delay,
          zx::WordFormat::DelayPic, zx::WordFormat::DelayXpic, zx::WordFormat::Send,
          zx::WordFormat::SendOff, zx::WordFormat::Data}) {
        if (fields[1] == zx::format_name(format)) {
            decoded.format = format;
            known = true;
        }
    }
    if (!known) {
        return std::nullopt;
    }
    for (std::size_t i = 2; i < fields.size(); ++i) {
        const std::size_t equals = fields[i].find('=');
        std::uint64_t value = 0;
        if (equals == std::string_view::npos ||
            !is_decimal(fields[i].substr(equals + 1), 0xFFFFFFFF, value, 10)) {
            return std::nullopt;
        }
        const std::string_view name = fields[i].substr(0, equals);
        const auto number = static_cast<std::uint32_t>(value);
        if (name == "cycles") {
            decoded.cycles = number;
        } else if (name == "a") {
            decoded.a = number;
        } else if (name == "b") {
            decoded.b = number;
        } else if (name == "c") {
            decoded.c = number;
        } else if (name == "words" && number != 0) {
            decoded.count_minus_one = number - 1;
        } else if (name == "direction") {
            decoded.direction = number;
        } else if (name == "base_word") {
            decoded.base_word = number;
        } else {
            return std::nullopt;
        }
    }
    if (decoded.format == zx::WordFormat::Data) {
        const auto word = hex_word(fields[0]);
        return word;
    }
    const auto word = zx::encode_word(decoded);
    return word ? std::optional(*word) : std::nullopt;
}

std::string decoded_lines(const std::vector<Item>& items) {
    std::string text;
    for (const Item& item : items) {
        if (!item.heading.empty()) {
            text += "# " + item.heading + "\n";
            continue;
        }
        const std::uint32_t word = item.word;
        const zx::DecodedWord decoded = zx::decode_word(word);
        require(zx::encode_word(decoded) == word, "a word encodes back to itself",
                [&] { return std::to_string(word); });
        const auto line = zx::format_decoded_word(decoded);
        require(read_back(line.view()) == word, "a word's text line reads back to the word",
                [&] { return std::string(line.view()); });
        text += line.view();
        text += '\n';
    }
    return text;
}

std::string quoted_start(std::string_view token) {
    return '"' + tool::printable(token.substr(0, tool::Tokenizer::MAX_TOKEN_LENGTH)) +
           (token.size() > tool::Tokenizer::MAX_TOKEN_LENGTH ? "...\"" : "\"");
}

// How a message goes on after the bad token's place.
std::string bad_message(const BadToken& bad) {
    return bad.explanation_row ? ": this is a line of an explanation's row"
                               : ": " + quoted_start(bad.text) + " is not";
}

std::string items_text(const std::vector<Item>& items) {
    std::string text;
    for (const Item& item : items) {
        text += (item.heading.empty() ? std::to_string(item.word) : "# " + item.heading) + ' ';
    }
    return text;
}

// Collects what the reader hands over.
struct Collected final : tool::WordSink {
    std::vector<Item> items;
    bool word(std::uint32_t word, const tool::WordPlace& /*place*/) override {
        items.push_back({word, {}});
        return true;
    }
    bool row(std::string_view heading) override {
        items.push_back({0, std::string(heading)});
        return true;
    }
};

void check_stream(std::string_view input, std::size_t piece) {
    // The reader sees the input without the mark that reading it skips.
    const std::string_view text = without_byte_order_mark(input);
    Expected expected;
    expect(text, 1, expected);

    std::optional<std::vector<Item>> whole;
    std::string whole_problem;
    for (const std::size_t step : {std::size_t{0}, piece}) {
        Collected collected;
        tool::WordReader reader("<stdin>", false, collected);
        const auto& words = collected.items;
        if (zx::testing::feed_in_pieces(reader, text, step)) {
            reader.finish();
        }
        if (expected.object_met) {
            // Read alike in any pieces, and as the lines before the object say.
            require(!whole || (words == *whole && reader.problem() == whole_problem),
                    "the same reading in pieces", [&] {
                        return "pieces of " + std::to_string(step) + ": " + items_text(words) +
                               reader.problem() + "\nwhole: " + items_text(*whole) + whole_problem;
                    });
            require(words.size() >= expected.items.size() &&
                        std::equal(expected.items.begin(), expected.items.end(), words.begin()),
                    "the words before a JSON object",
                    [&] { return items_text(words) + "\nexpected " + items_text(expected.items); });
            whole = words;
            whole_problem = reader.problem();
            continue;
        }
        require(words == expected.items, "the words of a plain reading", [&] {
            return "pieces of " + std::to_string(step) + ": " + items_text(words) + "\nexpected " +
                   items_text(expected.items);
        });
        require(reader.problem().empty() != expected.bad.has_value(),
                "refused exactly at a bad token", [&] { return reader.problem(); });
        if (expected.bad) {
            const std::string start = "<stdin>:" + std::to_string(expected.bad->line) + ':' +
                                      std::to_string(expected.bad->column) +
                                      bad_message(*expected.bad);
            require(reader.problem().starts_with(start), "the problem names the token's place",
                    [&] { return reader.problem() + "\nexpected " + start; });
        }
    }

    const Captured run = capture(input, [] { return run_tool({"decode"}); });
    if (expected.object_met) {
        const std::string lines = decoded_lines(*whole);
        require(run.out == lines && (run.status == tool::EXIT_OK) == whole_problem.empty(),
                "decode prints the reading's lines",
                [&] { return shown(run.out) + "\nexpected " + shown(lines); });
        return;
    }
    const std::string lines = decoded_lines(expected.items);
    require(run.out == lines, "decode prints each word's line",
            [&] { return shown(run.out) + "\nexpected " + shown(lines); });
    if (expected.bad) {
        const std::string start =
            "zarn-exchange: decode: <stdin>:" + std::to_string(expected.bad->line) + ':' +
            std::to_string(expected.bad->column) + bad_message(*expected.bad);
        require(run.status == tool::EXIT_BAD_INPUT && run.err.starts_with(start),
                "status 2 and the message naming the bad token",
                [&] { return std::to_string(run.status) + " " + shown(run.err); });
    } else {
        require(run.status == tool::EXIT_OK && run.err.empty(), "status 0 and no message",
                [&] { return std::to_string(run.status) + " " + shown(run.err); });
    }
}

void check_arguments(std::string_view text) {
    // After "--", so that none is read as an option.
    std::vector<std::string> arguments{"decode", "--"};
    std::size_t given = 0;
    Expected expected;
    bool reading = true;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\0', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view argument = text.substr(at, end - at);
        arguments.emplace_back(argument);
        ++given;
        const std::size_t read_before = expected.items.size() + expected.refusals;
        expected.after_answer = false;  // an argument explains nothing before it
        if (reading && !expected.object_met && !expect(argument, given, expected)) {
            reading = false;
            // Within an argument, a line feed does not start another argument.
            expected.bad->line = given;
        } else if (reading && !expected.object_met &&
                   expected.items.size() + expected.refusals == read_before) {
            reading = false;
            expected.empty_argument = true;
            expected.bad = BadToken{given, 0, argument};
        }
        at = end + 1;
    }

    const Captured run = capture({}, [&arguments] { return run_tool(arguments); });
    if (expected.object_met) {
        // Not worked out here past the object; the run must still end in order.
        require(run.status == tool::EXIT_OK || run.status == tool::EXIT_BAD_INPUT, "status 0 or 2",
                [&] { return std::to_string(run.status) + " " + shown(run.err); });
        return;
    }
    if (expected.bad) {
        const std::string start =
            "zarn-exchange: decode: argument " + std::to_string(expected.bad->line) +
            (expected.empty_argument ? std::string(expected.bad->text.empty() ? " is empty" : " (")
                                     : bad_message(*expected.bad));
        require(run.status == tool::EXIT_BAD_INPUT && run.out.empty() && run.err.starts_with(start),
                "status 2, no output, and the message naming the bad argument", [&] {
                    return std::to_string(run.status) + " " + shown(run.err) + "\nexpected " +
                           shown(start);
                });
        return;
    }
    const std::string lines = decoded_lines(expected.items);
    require(run.status == tool::EXIT_OK && run.err.empty() && run.out == lines,
            "status 0 and each word's line",
            [&] { return std::to_string(run.status) + " " + shown(run.err) + shown(run.out); });
}

}  // namespace

void setup() {}

void check_input(std::string_view data) {
    if (data.empty()) {
        return;
    }
    const auto control = static_cast<unsigned char>(data[0]);
    if ((control & 0x80U) != 0) {
        check_arguments(data.substr(1));
    } else {
        check_stream(data.substr(1), control & 0x3FU);
    }
}

}  // namespace zarn_fuzz
