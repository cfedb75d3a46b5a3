// decode [WORD...]: the format and fields of instruction words.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/words.hpp"
#include "read/word_reader.hpp"
#include "render/words.hpp"

namespace zarn_exchange::tool {
namespace {

// What decode shows: each word decoded, and a heading before each row of a
// plan line. Kept in order until every argument has been checked.
class DecodedLines {
public:
    explicit DecodedLines(OutputBuffer* out) : out_(out) {}
    bool word(std::uint32_t word) {
        if (out_ == nullptr) {
            items_.push_back({word, {}});
            return true;
        }
        write_decoded_word(*out_, word);
        return !out_->failed();
    }
    bool row(std::string_view heading) {
        if (out_ == nullptr) {
            items_.emplace_back(0, std::string(heading));
            return true;
        }
        write_row_heading(*out_, heading);
        return !out_->failed();
    }
    void write_kept(OutputBuffer& out) const {
        for (const auto& [word, heading] : items_) {
            if (heading.empty()) {
                write_decoded_word(out, word);
            } else {
                write_row_heading(out, heading);
            }
        }
    }

private:
    OutputBuffer* out_;  // null: keep
    std::vector<std::pair<std::uint32_t, std::string>> items_;
};

int run_decode(const Invocation& invocation) {
    return read_words<WordReader, DecodedLines>(
        "decode", invocation.arguments, "decode: reading words in hexadecimal from the terminal");
}

}  // namespace

CommandSpec decode_command() {
    return {
        .name = "decode",
        .summary = "Decode instruction words: one line per word, 'HEX  MNEMONIC FIELD=VALUE...'.",
        .arguments = {{.name = "WORD",
                       .description = "Words in hexadecimal, 0x optional; with none, words are "
                                      "read from standard input",
                       .required = false,
                       .repeated = true}},
        .options = {help_option()},
        .notes = {"Words may be separated by white space, commas and brackets, and given as JSON "
                  "strings; '#' starts a comment. So a plan line, its 'sender=[...]' and "
                  "'receiver=[...]' rows, and a JSON array of words decode as they stand; the "
                  "rows of a plan are headed '# sender row' and '# receiver row'.",
                  mnemonics_note()},
        .examples = {"decode 41800003 0x40a0008b 7e800001", "plan 0 1 53 | zarn-exchange decode"},
        .exit_statuses = COMMON_STATUSES,
        .run = run_decode,
    };
}

}  // namespace zarn_exchange::tool
