// The words of one JSON object of plan's or batch's output, read a byte at a
// time in constant memory: the strings of its "sender" and "receiver"
// arrays. Every other member (the request, the timing, an explanation's
// decoded rows, a refusal's error) is passed over, so a refusal gives no
// words.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "read/tokenizer.hpp"
#include "text/escape.hpp"

namespace zarn_exchange::tool {

class PlanObjectReader {
public:
    // The object's '{' is the next byte fed, at `column` of `line`.
    void start(std::uint64_t line, std::uint64_t column) noexcept {
        *this = PlanObjectReader();
        active_ = true;
        line_ = line;
        column_ = column - 1;
    }
    [[nodiscard]] bool active() const noexcept { return active_; }

    // Feeds bytes of the object's line, without its line feed. The
    // handler's `row(std::string_view heading)` is called as a words array
    // opens ("sender row of 0(0)->1(2)") and its `word_token(const Token&)`
    // with each of its strings; either returns false to stop. A fault of the
    // object itself stops it with a problem().
    template <typename Handler>
    bool feed(std::string_view bytes, Handler& handler) {
        for (const char c : bytes) {
            ++column_;
            if (!step(c, handler)) {
                return false;
            }
        }
        return true;
    }

    // The object's line has ended: false, with a message, when the object
    // has not.
    bool finish() {
        active_ = false;
        if (depth_ != 0) {
            problem_ = "the JSON object is not closed on its line";
            return false;
        }
        return true;
    }

    // What is wrong with the object, once feed() or finish() said so.
    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }

    // Where the reader is: the line and column of the last byte fed.
    [[nodiscard]] std::uint64_t line() const noexcept { return line_; }
    [[nodiscard]] std::uint64_t column() const noexcept { return column_; }

private:
    static constexpr std::size_t KEPT = Tokenizer::MAX_TOKEN_LENGTH;

    // The object's members whose values make a row's heading, as a plan
    // line shows its tiles: "0(0)->1(2)".
    static constexpr std::array<std::string_view, 4> TILE_KEYS{
        "sender_logical", "sender_physical", "receiver_logical", "receiver_physical"};

    template <typename Handler>
    bool step(char c, Handler& handler) {
        if (depth_ == 0) {
            if (c == '{' && !closed_) {
                depth_ = 1;
                return true;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
                return true;
            }
            if (closed_) {
                problem_ = "text after the JSON object: ";
                problem_ += quoted(std::string_view(&c, 1));
            } else {
                problem_ = "a JSON object opens with '{'";
            }
            return false;
        }
        if (in_string_) {
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                in_string_ = false;
                return end_string(handler);
            }
            keep(c);
            return true;
        }
        switch (c) {
        case '"':
            in_string_ = true;
            string_length_ = 0;
            string_column_ = column_ + 1;
            return true;
        case ':':
            if (depth_ == 1) {
                key_ = last_string();
                value_.clear();
            }
            return true;
        case '{':
        case '[':
            ++depth_;
            if (depth_ == 2 && c == '[' && (key_ == "sender" || key_ == "receiver")) {
                in_row_ = true;
                return handler.row(row_heading());
            }
            return true;
        case '}':
        case ']':
            end_value();
            --depth_;
            in_row_ = false;
            closed_ = depth_ == 0;
            return true;
        case ',': end_value(); return true;
        default:
            if (depth_ == 1 && value_.size() < KEPT) {
                value_ += c;
            }
            return true;
        }
    }

    void keep(char c) noexcept {
        if (string_length_ < KEPT) {
            string_[string_length_] = c;
        }
        ++string_length_;
    }

    [[nodiscard]] std::string_view last_string() const noexcept {
        return {string_.data(), std::min(string_length_, KEPT)};
    }

    // A string ends: a word when it is an element of a row.
    template <typename Handler>
    bool end_string(Handler& handler) {
        if (!in_row_ || depth_ != 2) {
            return true;
        }
        return handler.word_token(Token{.text = last_string(),
                                        .cut = string_length_ > KEPT,
                                        .line = line_,
                                        .column = string_column_});
    }

    // A member's value ends: keep it when it names a tile.
    void end_value() {
        if (depth_ != 1) {
            return;
        }
        for (std::size_t i = 0; i < TILE_KEYS.size(); ++i) {
            if (key_ == TILE_KEYS[i] && !value_.empty()) {
                tiles_[i] = value_;
            }
        }
        key_.clear();
        value_.clear();
    }

    // "sender row of 0(0)->1(2)", or without the tiles when the object
    // does not name them all.
    [[nodiscard]] std::string row_heading() const {
        std::string heading = key_ + " row";
        for (const std::optional<std::string>& tile : tiles_) {
            if (!tile) {
                return heading;
            }
        }
        // In the order of TILE_KEYS.
        heading += " of " + *tiles_[0] + "(" + *tiles_[1] + ")->";
        heading += *tiles_[2] + "(" + *tiles_[3] + ")";
        return heading;
    }

    std::string problem_;
    bool active_ = false;
    bool closed_ = false;  // the object has ended; only blanks may follow
    std::uint64_t line_ = 0;
    std::uint64_t column_ = 0;
    std::uint32_t depth_ = 0;
    bool in_string_ = false;
    bool escaped_ = false;
    bool in_row_ = false;  // inside the "sender" or "receiver" array
    std::array<char, KEPT> string_{};
    std::size_t string_length_ = 0;
    std::uint64_t string_column_ = 0;
    std::string key_;    // the member whose value is being read, at the object's top
    std::string value_;  // the bytes of a number or other bare value there
    std::array<std::optional<std::string>, 4> tiles_;
};

}  // namespace zarn_exchange::tool
