// encode [LINE...]: instruction words from their mnemonic form.
#include <array>
#include <cstdint>
#include <string_view>

#include "commands/common.hpp"
#include "commands/registry.hpp"
#include "commands/words.hpp"
#include "render/words.hpp"

namespace zarn_exchange::tool {
namespace {

// What encode writes: each word in hexadecimal.
void write_item(OutputBuffer& out, const WordItem& item) { write_hex_word(out, item.word); }

// Shares read_words with decode and differs in the input kind and the writer. write_item looks
// only at the word and ignores the heading, so whatever reaches it comes out as hexadecimal. The
// status of read_words is returned unchanged.
int run_encode(const Invocation& invocation) {
    return read_words(invocation, WordInput::Mnemonics,
                      "reading 'MNEMONIC FIELD=VALUE...' lines from the terminal", write_item);
}

// Since the argument is optional and repeated, each argument is a whole line: a mnemonic with its
// fields has to be quoted in a shell, as the first example does.
constexpr std::array ARGUMENTS{
    Argument{.name = "LINE",
             .description = "A word as 'MNEMONIC FIELD=VALUE...', or a whole line of decode's "
                            "output; with none, lines are read from standard input",
             .required = false,
             .repeated = true}};
constexpr std::array OPTIONS{help_option()};
constexpr std::array<std::string_view, 2> NOTES{
    "Every field of the mnemonic is given once, in any order, as a decimal number that fits the "
    "field. When the line starts with the word in hexadecimal, as decode's lines do, it must be "
    "the word the mnemonic gives; a data word is given by that hexadecimal alone ('00000005' or "
    "'00000005  data'), while a word of another format alone is refused, naming its mnemonic. '#' "
    "starts a comment.",
    MNEMONICS_NOTE};
// The second example is the round trip: decode writes lines that start with the word in
// hexadecimal, and encode checks that word against the mnemonic beside it.
constexpr std::array EXAMPLES{Example{.arguments = "\"delay cycles=189\""},
                              Example{.fed_by = {"decode 41800003 40a000bd"}}};

}  // namespace

constexpr Command encode_command{
    .name = "encode",
    .summary =
        "Encode instruction words from their mnemonic form, as decode writes it: one word "
        "per line.",
    .arguments = ARGUMENTS,
    .options = OPTIONS,
    .notes = NOTES,
    .examples = EXAMPLES,
    .exit_statuses = COMMON_STATUSES,
    .run = run_encode,
};

}  // namespace zarn_exchange::tool
