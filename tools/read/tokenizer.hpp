// Splits streamed input into tokens and lines in constant memory, whatever
// the length of a line. Input arrives in pieces of any size; a token or a line
// may span pieces.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/escape.hpp"
#include "text/forms.hpp"

namespace zarn_exchange::tool {

// What a handler made of a line it was offered whole: `next` is past the
// line's line feed when it read the line itself (`go_on` then says whether to
// read on), null when the line is left to be read token by token.
struct PlainLine {
    const char* next = nullptr;
    bool go_on = true;
};

struct Token {
    std::string_view text;   // at most Tokenizer::MAX_TOKEN_LENGTH bytes
    bool cut = false;  // the token is longer than `text`; handed over at its first byte past it
    std::uint64_t line = 0;  // 1-based
    std::uint64_t column = 0;  // 1-based byte column of its first byte
};

class Tokenizer {
public:
    static constexpr std::size_t MAX_TOKEN_LENGTH = 32;
    static constexpr std::size_t MAX_SHOWN_LINE = 120;

    // White space (blank, tab, carriage return, vertical tab, form feed) and
    // any of `extra_separators` separate tokens. '#' starts a comment that
    // runs to the end of the line, and ends a token it meets.
    explicit Tokenizer(std::string_view extra_separators = {}) noexcept
        : separators_(byte_table(extra_separators, "")),
          token_ends_(byte_table(extra_separators, "#")) {}

    // White space and the bytes of both lists, by byte: the tokenizer's
    // separators, or a handler's that reads plain lines itself.
    static constexpr std::array<bool, 256> byte_table(std::string_view extra = {},
                                                      std::string_view more = {}) noexcept {
        std::array<bool, 256> table{};
        for (const std::string_view bytes : {BLANKS, extra, more}) {
            for (const char c : bytes) {
                table[static_cast<unsigned char>(c)] = true;
            }
        }
        return table;
    }

    // Feeds the next piece of the input. The handler's `token(const Token&)`
    // and, if it has one, `line_end(std::uint64_t line)` return false to
    // stop: then feed() returns false and the rest of the input is not read.
    //
    // A handler may read the lines of its own plain form itself, where they
    // lie, and leave the rest to the tokens: its `read_plain_line(const char*
    // at, const char* end, std::uint64_t line)` is asked at the start of each
    // line that ends in this piece, with [at, end) ending in a line feed (so
    // that it can scan to a byte it stops at without watching `end`), and
    // returns a PlainLine.
    template <typename Handler>
    bool feed(std::string_view bytes, Handler& handler) {
        if constexpr (requires { handler.read_plain_line(bytes.data(), bytes.data(), line_); }) {
            if (!line_started_ && !read_plain_lines(bytes, handler)) {
                return false;
            }
        }
        while (!bytes.empty()) {
            const std::size_t line_feed = bytes.find('\n');
            if (line_feed == std::string_view::npos) {
                return feed_bytes(bytes, handler);
            }
            // A line that lies whole in this piece is read where it lies;
            // the rest of a line begun in an earlier piece byte by byte.
            const std::string_view line = bytes.substr(0, line_feed);
            if (!(line_started_ ? feed_bytes(line, handler) : read_line_in_place(line, handler)) ||
                !end_line(handler)) {
                return false;
            }
            bytes.remove_prefix(line_feed + 1);
            if constexpr (requires {
                              handler.read_plain_line(bytes.data(), bytes.data(), line_);
                          }) {
                if (!read_plain_lines(bytes, handler)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The end of the input: a last line without a line feed still counts.
    template <typename Handler>
    bool finish(Handler& handler) {
        return !line_started_ || end_line(handler);
    }

    [[nodiscard]] std::uint64_t line() const noexcept { return line_; }
    // The column of the last byte read on the current line; 0 before its first.
    [[nodiscard]] std::uint64_t column() const noexcept { return column_; }
    // The current line is already longer than shown_line() shows.
    [[nodiscard]] bool line_cut() const noexcept { return shown_length_ > shown_.size(); }

    // The current line as far as it has been read (up to MAX_SHOWN_LINE
    // bytes, then "..."), printable.
    [[nodiscard]] std::string shown_line() const;

private:
    [[nodiscard]] bool is_separator(char c) const noexcept {
        return separators_[static_cast<unsigned char>(c)];
    }
    [[nodiscard]] bool ends_token(char c) const noexcept {
        return token_ends_[static_cast<unsigned char>(c)];
    }

    // Offers each line at the start of `bytes` to the handler while it reads
    // them itself, and drops those it read; the line and the place in the
    // input stay in registers meanwhile.
    template <typename Handler>
    bool read_plain_lines(std::string_view& bytes, Handler& handler) {
        const std::size_t last_line_feed = bytes.rfind('\n');
        if (last_line_feed == std::string_view::npos) {
            return true;
        }
        const char* at = bytes.data();
        const char* const lines_end = at + last_line_feed + 1;
        const char* const end = at + bytes.size();
        std::uint64_t line = line_;
        bool go_on = true;
        while (at != lines_end) {
            const PlainLine read = handler.read_plain_line(at, lines_end, line);
            if (read.next == nullptr) {
                break;
            }
            if (!read.go_on) {
                go_on = false;  // as a line stopped at its end: still this line
                break;
            }
            at = read.next;
            ++line;
        }
        line_ = line;
        bytes = std::string_view(at, static_cast<std::size_t>(end - at));
        return go_on;
    }

    // Bytes with no line feed among them, one at a time, keeping what a
    // token or line spanning pieces needs.
    template <typename Handler>
    bool feed_bytes(std::string_view bytes, Handler& handler) {
        line_started_ = true;
        const auto filled =
            static_cast<std::size_t>(std::min<std::uint64_t>(shown_length_, shown_.size()));
        const std::size_t kept = std::min(shown_.size() - filled, bytes.size());
        std::copy_n(bytes.begin(), kept, shown_.begin() + static_cast<std::ptrdiff_t>(filled));
        shown_length_ += bytes.size();
        for (const char c : bytes) {
            ++column_;
            if (in_comment_) {
                continue;
            }
            if (is_separator(c)) {
                skipping_token_ = false;
                if (!end_token(handler)) {
                    return false;
                }
            } else if (c == '#') {
                skipping_token_ = false;
                if (!end_token(handler)) {
                    return false;
                }
                in_comment_ = true;
            } else if (!skipping_token_) {
                if (token_length_ == 0) {
                    token_column_ = column_;
                }
                if (token_length_ < token_.size()) {
                    token_[token_length_++] = c;
                } else {
                    // The first byte past what is kept settles the token:
                    // it goes out now, so that a token without end (a
                    // stream of NUL bytes) cannot keep the reader waiting.
                    ++token_length_;
                    skipping_token_ = true;
                    if (!end_token(handler)) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

    // A whole line, no byte of it read before: tokens are handed over as
    // views of the line itself, and the line is shown from where it lies.
    template <typename Handler>
    bool read_line_in_place(std::string_view line, Handler& handler) {
        line_in_place_ = line;
        column_ = line.size();
        std::size_t at = 0;
        while (true) {
            while (at < line.size() && is_separator(line[at])) {
                ++at;
            }
            if (at == line.size() || line[at] == '#') {
                return true;
            }
            const std::size_t start = at;
            while (at < line.size() && !ends_token(line[at])) {
                ++at;
            }
            const std::size_t length = at - start;
            const Token token{
                .text = line.substr(start, std::min(length, MAX_TOKEN_LENGTH)),
                .cut = length > MAX_TOKEN_LENGTH,
                .line = line_,
                .column = start + 1,
            };
            if (!handler.token(token)) {
                return false;
            }
        }
    }

    template <typename Handler>
    bool end_token(Handler& handler) {
        if (token_length_ == 0) {
            return true;
        }
        const Token token{
            .text = {token_.data(), token_length_ < token_.size() ? token_length_ : token_.size()},
            .cut = token_length_ > token_.size(),
            .line = line_,
            .column = token_column_,
        };
        token_length_ = 0;
        return handler.token(token);
    }

    template <typename Handler>
    bool end_line(Handler& handler) {
        if (!end_token(handler)) {
            return false;
        }
        if constexpr (requires { handler.line_end(line_); }) {
            if (!handler.line_end(line_)) {
                return false;
            }
        }
        ++line_;
        column_ = 0;
        shown_length_ = 0;
        line_in_place_ = {};
        in_comment_ = false;
        skipping_token_ = false;
        line_started_ = false;
        return true;
    }

    std::array<bool, 256> separators_;
    std::array<bool, 256> token_ends_;  // the separators and '#'
    std::string_view line_in_place_;  // the line being read in place, if it is
    std::array<char, MAX_TOKEN_LENGTH> token_{};
    std::size_t token_length_ = 0;
    std::uint64_t token_column_ = 0;
    std::array<char, MAX_SHOWN_LINE> shown_{};
    std::uint64_t shown_length_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 0;
    bool in_comment_ = false;
    bool skipping_token_ = false;  // the rest of a token already handed over
    bool line_started_ = false;
};

}  // namespace zarn_exchange::tool
