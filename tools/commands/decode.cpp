// decode [WORD...]: the format and fields of instruction words.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/common.hpp"
#include "commands/registry.hpp"
#include "commands/words.hpp"
#include "render/words.hpp"
#include "zarn_exchange/decode.hpp"

namespace zarn_exchange::tool {
namespace {

// An item with a heading stands for a row's title and its word is not written; an item without one
// is a word. write_json_item makes the same test, so both writers agree on which items are words.
void write_text_item(OutputBuffer& out, const WordItem& item) {
    if (item.heading.empty()) {
        write_decoded_word(out, item.word);
    } else {
        write_row_heading(out, item.heading);
    }
}

// One object per word: JSON has no comments to head a row with, so each
// word names its row, its index there and the plan's tiles instead.
void write_json_item(OutputBuffer& out, const WordItem& item) {
    if (!item.heading.empty()) {
        return;
    }
    // The object is built in a string of its own and handed to the output in one write, together
    // with its newline.
    std::string text;
    JsonWriter json(text);
    json.open_object();
    write_decoded_members(json, decode_word(item.word));
    // Row and index go together: a word that belongs to no plan row gets neither, and no tiles
    // either.
    if (item.place.row) {
        json.member(ROW_KEY, row_name(*item.place.row)).member(INDEX_KEY, item.place.index);
        // Tiles can be missing at two levels: the place may have none, or values() may give
        // nullopt. Either way the four tile members are left out and the object is still complete.
        if (const auto tiles = item.place.tiles ? item.place.tiles->values() : std::nullopt) {
            for (std::size_t i = 0; i < TILE_KEYS.size(); ++i) {
                // Key and value are paired by position alone, so TILE_KEYS and the array from
                // values() must keep the same order.
                json.member(TILE_KEYS[i], (*tiles)[i]);
            }
        }
    }
    json.close_object();
    // The newline ends the record: the output is a sequence of objects, one per line, and not a
    // JSON array.
    text += '\n';
    out.write(text);
}

int run_decode(const Invocation& invocation) {
    // The form is settled once, before any input is read. Both writers have the same signature, so
    // read_words calls whichever was chosen without knowing about formats.
    const bool json = invocation[TEXT_OR_JSON] == OutputFormat::Json;
    return read_words(invocation, WordInput::Words,
                      "reading words in hexadecimal from the terminal",
                      json ? write_json_item : write_text_item);
}

constexpr std::array ARGUMENTS{
    Argument{.name = "WORD",
             .description = "Words in hexadecimal, 0x optional (or 16 digits, as a 64-bit dump "
                            "pads a word, the upper 8 of them 0); with none, words are read from "
                            "standard input",
             .required = false,
             .repeated = true}};
constexpr std::array OPTIONS{help_option(), format_option(TEXT_OR_JSON)};
// The element type is spelled out because plain literals would deduce as const char*. Adjacent
// literals join into one note and only a comma starts the next, so a lost comma would merge two
// notes and leave the fourth entry empty.
constexpr std::array<std::string_view, 4> NOTES{
    "Words may be separated by white space, commas and brackets, and given as JSON strings; '#' "
    "starts a comment. So a plan line, its 'sender=[...]' and 'receiver=[...]' rows, and a JSON "
    "array of words decode as they stand; the rows of a plan are headed '# sender row' and '# "
    "receiver row'.",
    "Every output of plan and batch decodes as it stands, text or JSON, explained or not: a plan "
    "gives the words of its rows; a refusal ('0->0 error=DuplicateTile', or a JSON object with "
    "\"error\"), batch's answer to a malformed line ('malformed=...') and the indented lines of "
    "an explanation give none. Words after a refusal's error on its line are read. In a JSON "
    "object, a row's element may be a number: the word's value in decimal, 0 to 4294967295. A "
    "nested array or object in a row, an object that gives no word, or a row of an explanation "
    "without its plan line ('0  41800003  opening') is bad input, named by line and column.",
    "JSON gives one object per word, one per line: its \"word\" in hexadecimal, its \"format\" "
    "and its fields by name; for a word of a plan's row, its \"row\" (\"sender\" or "
    "\"receiver\") and \"index\" (0 to 8), and the plan's tiles when the input names them "
    "(\"sender_logical\", \"sender_physical\", \"receiver_logical\", \"receiver_physical\"). "
    "decode reads these objects back.",
    MNEMONICS_NOTE};
// The second example takes no words as arguments: it is fed by the output of plan, which shows the
// reading of standard input.
constexpr std::array EXAMPLES{Example{.arguments = "41800003 0x40a0008b 7e800001"},
                              Example{.fed_by = {"plan 0 1 53"}}};

}  // namespace

// The exit statuses are the common ones, without EXIT_REFUSED: a refusal found in the input is
// only text that gives no word, not a refusal by this command.
constexpr Command decode_command{
    .name = "decode",
    .summary = "Decode instruction words: one line per word, 'HEX  MNEMONIC FIELD=VALUE...'.",
    .arguments = ARGUMENTS,
    .options = OPTIONS,
    .notes = NOTES,
    .examples = EXAMPLES,
    .exit_statuses = COMMON_STATUSES,
    .run = run_decode,
};

}  // namespace zarn_exchange::tool
