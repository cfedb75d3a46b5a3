/*
 * Reads a level's name for the command line and turns each event the library reports into one line
 * of text on standard error, built on the stack so that recording allocates nothing here.
 */
#include "io/log_sink.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>
#include <utility>

#include "io/output.hpp"

namespace zarn_exchange::tool {

std::optional<diagnostics::Level> parse_level(std::string_view text) noexcept {
    for (std::size_t index = 0; index < diagnostics::LEVEL_NAMES.size(); ++index) {
        const std::string_view name = diagnostics::LEVEL_NAMES[index];
        // The sizes are compared first because std::equal reads as many characters from `text` as
        // `name` has. Only `given` is folded, so this relies on LEVEL_NAMES being in upper case.
        if (name.size() == text.size() &&
            std::equal(name.begin(), name.end(), text.begin(), [](char upper, char given) {
                return upper == std::toupper(static_cast<unsigned char>(given));
            })) {
            // A name's position is its Level, so LEVEL_NAMES has to keep the order of the
            // enumerators.
            return static_cast<diagnostics::Level>(index);
        }
    }
    return std::nullopt;
}

void StderrSink::record(const diagnostics::Event& event) noexcept {
    // One write per event, so that lines from several threads never mix.
    std::array<char, 1024> line;
    char* out = line.data();
    const char* const end = line.data() + line.size();
    const auto put = [&out, end](std::string_view text) {
        for (const char c : text) {
            // The last byte is held back for the line feed. An event that is too long keeps its
            // first 1023 bytes, and every later put() adds nothing.
            if (out == end - 1) {
                return;
            }
            *out++ = c;
        }
    };
    put(diagnostics::level_name(event.level));
    put(" ");
    put(event.target);
    put(": ");
    put(event.message);
    for (const diagnostics::Field& field : event.fields) {
        // Room for any 64-bit integer in decimal, which takes at most 20 characters with its sign.
        std::array<char, 24> digits;
        char* const digits_end =
            std::to_chars(digits.data(), digits.data() + digits.size(), field.value).ptr;
        put(" ");
        put(field.name);
        put("=");
        put({digits.data(), static_cast<std::size_t>(digits_end - digits.data())});
    }
    *out++ = '\n';
    (void)write_all(STDERR_FILENO, {line.data(), static_cast<std::size_t>(out - line.data())});
}

}  // namespace zarn_exchange::tool
