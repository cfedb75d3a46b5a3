/*
 * Carries out the commands on options that are already parsed, and returns the exit status. plan,
 * where and map check their numbers before they load the topology, so a bad number is reported
 * before a file is read. Answers go through one buffered Output and messages through report; a
 * flush between them keeps a message behind the answers it follows. Once writing has begun, the
 * status is passed through Output::finish, which lets a failed write replace it. batch, decode and
 * encode share one loop for input that arrives in pieces.
 */
#include "commands.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_reader.hpp"
#include "input.hpp"
#include "numbers.hpp"
#include "output.hpp"
#include "tile_lookup.hpp"
#include "tile_map.hpp"
#include "tokenizer.hpp"
#include "topology_file.hpp"
#include "word_reader.hpp"
#include "zarn_exchange/decode.hpp"

namespace zarn_exchange::tool {
namespace {

// The topology in use, or the status after saying why it cannot be read.
std::expected<Topology, int> load_topology(std::string_view command, const TopologyOption& option) {
    // An empty path stands for an option that was not given; "-" is not special here and goes on
    // to load_topology_file. The error is an exit status whose message is already out, so callers
    // just return it.
    if (option.path.empty()) {
        return Topology::k410();
    }
    auto topology = load_topology_file(option.path);
    if (!topology) {
        report(std::string(command) + ": " + topology.error());
        return std::unexpected(EXIT_BAD_INPUT);
    }
    // `*topology` is a part of the local and not the local itself, so without the move the whole
    // topology would be copied.
    return std::move(*topology);
}

// Holds views only, so the option strings must outlive it. `name` is what the message calls the
// argument, and `maximum` is itself allowed.
struct DecimalArgument {
    std::string_view name;
    std::string_view text;
    std::uint64_t maximum;
};

// The values of decimal arguments, or the status after reporting the first
// one that is not a number within its maximum.
template <std::size_t N>
std::expected<std::array<std::uint64_t, N>, int>
decimal_arguments(std::string_view command, const std::array<DecimalArgument, N>& arguments) {
    // The results keep the order of the arguments and callers read them by index, so reordering
    // the arguments means changing those indices. N comes from the array passed in.
    std::array<std::uint64_t, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto value = parse_decimal(arguments[i].text, arguments[i].maximum);
        if (!value) {
            report(std::string(command) + ": " +
                   describe_number_problem(arguments[i].name, arguments[i].text, false,
                                           value.error(), arguments[i].maximum));
            return std::unexpected(EXIT_BAD_INPUT);
        }
        values[i] = *value;
    }
    return values;
}

// Ends a run at bad input: what was written so far goes out first, then the
// message. A failed write takes precedence: it is what the status reports.
int stop_at_bad_input(Output& out, const std::string& message) {
    // When the flush fails the message is held back, since the bad input is then no longer what
    // ends the run.
    if (out.flush()) {
        report(message);
    }
    return out.finish(EXIT_BAD_INPUT);
}

// Hands the input to `feed` piece by piece until it returns false, or to
// `finish` at the end. Output is flushed after each piece, so the answers to
// a slow producer's input go out as it comes. Returns the status when the
// input could not be read.
template <typename Feed, typename Finish>
std::optional<int> stream_input(std::string_view command, InputFile& file, Output& out, Feed feed,
                                Finish finish) {
    // An empty piece marks the end of the input. `finish` is called then, but not when `feed` has
    // asked to stop. Both ways out return nullopt, so the caller has to ask its reader and the
    // output what happened.
    for (bool reading = true; reading;) {
        const auto piece = file.read();
        if (!piece) {
            return stop_at_bad_input(out, std::string(command) + ": " + piece.error());
        }
        if (piece->empty()) {
            finish();
            reading = false;
        } else {
            reading = feed(*piece);
        }
        // The result is not used here. A failed write stays visible in out.failed(), and the
        // callbacks behind the readers return false on it at their next answer.
        out.flush();
    }
    return std::nullopt;
}

// Someone at a terminal, with the command waiting for them, is told so.
void hint_at_terminal(const InputFile& file, std::string_view hint) {
    if (file.is_terminal()) {
        report(std::string(hint) + " (end with Ctrl-D; --help for more)");
    }
}

}  // namespace

int run_plan(const PlanOptions& options) {
    const auto values = decimal_arguments(
        "plan", std::array{DecimalArgument{"SENDER", options.sender, MAX_TILE_ARGUMENT},
                           DecimalArgument{"RECEIVER", options.receiver, MAX_TILE_ARGUMENT},
                           DecimalArgument{"COUNT", options.count, MAX_COUNT_ARGUMENT}});
    if (!values) {
        return values.error();
    }
    const auto topology = load_topology("plan", options.topology);
    if (!topology) {
        return topology.error();
    }
    // The casts rely on MAX_TILE_ARGUMENT fitting in 16 bits and MAX_COUNT_ARGUMENT in 32; with a
    // larger bound they would cut the number without a message.
    const Request request{static_cast<std::uint16_t>((*values)[0]),
                          static_cast<std::uint16_t>((*values)[1]),
                          static_cast<std::uint32_t>((*values)[2])};
    Output out(STDOUT_FILENO);
    const PlanExplanation transfer = plan_request(*topology, request);
    const int status = transfer.plan ? EXIT_OK : EXIT_REFUSED;
    // In JSON a refusal is part of the answer, so both outcomes take the same path and differ in
    // the status alone.
    if (options.format == OutputFormat::Json) {
        if (options.explain) {
            write_explained_json(out, transfer);
        } else {
            write_transfer_json(out, answer_of(transfer));
        }
        return out.finish(status);
    }
    // A refusal is a message on standard error, after its explanation.
    if (transfer.plan || options.explain) {
        write_transfer_text(out, answer_of(transfer));
    }
    if (options.explain) {
        write_explanation(out, transfer);
    }
    // The flush puts the explanation out before the refusal. If it fails, the refusal is not
    // reported and finish deals with the failed write.
    if (!transfer.plan && out.flush()) {
        report(refusal_message(transfer));
    }
    return out.finish(status);
}

namespace {

// The count of refused requests and the first of them, for the line that
// ends a batch.
struct Refusals {
    // Counted over all the inputs of a batch, not per file, for a closing line such as "refused 2
    // of 10 requests". `first` is set at the first refusal and then left alone.
    std::uint64_t requests = 0;
    std::uint64_t refused = 0;
    std::string first;  // "FILE:LINE: S->R error=..."
};

}  // namespace

int run_batch(const BatchOptions& options) {
    // A copy, so that "-" can take the place of an empty list. The check that follows then covers
    // a missing FILE as well as a "-" that was typed.
    std::vector<std::string> inputs = options.inputs;
    if (inputs.empty()) {
        inputs.emplace_back("-");
    }
    // Standard input can be read through once, so reading the topology would use up the requests.
    // "batch --topology -" stops here because its inputs have become {"-"}; "batch --topology -
    // a.txt" goes on.
    if (options.topology.path == "-" &&
        std::find(inputs.begin(), inputs.end(), "-") != inputs.end()) {
        report(
            "batch: standard input cannot hold both the topology (--topology -) and the "
            "requests: give the requests as FILE, or the topology as a file");
        return EXIT_BAD_INPUT;
    }
    const auto topology = load_topology("batch", options.topology);
    if (!topology) {
        return topology.error();
    }

    Output out(STDOUT_FILENO);
    const bool json = options.format == OutputFormat::Json;
    Refusals refusals;
    std::uint64_t malformed_lines = 0;
    for (const std::string& input : inputs) {
        auto file = InputFile::open(input);
        if (!file) {
            if (!options.keep_going) {
                return stop_at_bad_input(out, "batch: " + file.error());
            }
            // A file that cannot be opened counts like a malformed line, so a batch that skips it
            // still ends with EXIT_BAD_INPUT.
            ++malformed_lines;
            if (out.flush()) {
                report("batch: " + file.error());
            }
            continue;
        }
        hint_at_terminal(*file,
                         "batch: reading requests 'SENDER RECEIVER COUNT' from the terminal");
        // `"file":"a.txt",` after the brace of each object, when it can be told.
        const std::string file_member =
            inputs.size() > 1 ? "\"file\":" + json_string(file->given_name()) + "," : std::string();
        // Called by the reader for each request; returning false stops the reading. It holds
        // references to this round's file and file_member, so it must not be kept beyond the
        // loop's body.
        const auto plan_one = [&](const Request& request, std::uint64_t line) {
            const Answer answer = answer_request(*topology, request, json);
            ++refusals.requests;
            if (!answer.plan) {
                // The comparison sees the count before it goes up: the first refusal finds 0 and
                // is stored with its place, the second finds 1 and is only counted.
                if (refusals.refused++ == 0) {
                    refusals.first = file->name() + ':' + std::to_string(line) + ": " +
                                     std::to_string(request.sender) + "->" +
                                     std::to_string(request.receiver) +
                                     " error=" + to_string(answer.plan.error());
                }
            }
            if (json) {
                write_transfer_json(out, answer, {.file_member = file_member, .line = line});
            } else {
                write_transfer_text(out, answer);
            }
            return !out.failed();
        };
        // Decides whether reading goes on after a malformed line. Without --keep-going it declines
        // and prints nothing, and the line is reported below from reader.malformed(), after the
        // answers before it have gone out.
        const auto report_malformed = [&](const MalformedLine& malformed) {
            if (!options.keep_going) {
                return false;
            }
            ++malformed_lines;
            if (!out.flush()) {
                return false;
            }
            report("batch: " + file->name() + ':' + malformed.problem + "\n  line " +
                   std::to_string(malformed.line) + ": " + malformed.text);
            return true;
        };
        BatchReader reader(plan_one, report_malformed);
        if (const auto failed = stream_input(
                "batch", *file, out,
                [&reader](std::string_view piece) { return reader.feed(piece); },
                [&reader] { reader.finish(); })) {
            return *failed;
        }
        // Asked before the malformed line is looked at, because report_malformed also returns
        // false when its flush fails, and then the write is what went wrong. EXIT_OK is merely
        // what finish starts from.
        if (out.failed()) {
            return out.finish(EXIT_OK);
        }
        if (const auto& malformed = reader.malformed()) {
            return stop_at_bad_input(out, "batch: " + file->name() + ':' + malformed->problem +
                                              "\n  line " + std::to_string(malformed->line) + ": " +
                                              malformed->text);
        }
    }
    // The closing lines must come after the last answers, and a batch whose output failed gets
    // none.
    if (!out.flush()) {
        return out.finish(EXIT_OK);
    }
    if (refusals.refused != 0) {
        report("batch: the planner refused " + std::to_string(refusals.refused) + " of " +
               std::to_string(refusals.requests) +
               (refusals.requests == 1 ? " request" : " requests") +
               "; the first: " + refusals.first);
    }
    // Skipped input outweighs refusals in the status: with two refusals and one malformed line
    // both closing lines appear, and the result is EXIT_BAD_INPUT.
    if (malformed_lines != 0) {
        report("batch: skipped " + std::to_string(malformed_lines) +
               (malformed_lines == 1 ? " malformed line or file" : " malformed lines or files"));
        return out.finish(EXIT_BAD_INPUT);
    }
    return out.finish(refusals.refused != 0 ? EXIT_REFUSED : EXIT_OK);
}

namespace {

// Writes straight into the output's buffer. The room reserved must cover the longest decoded word
// and its newline; commit then takes the end actually reached, so shorter lines leave no gap.
void write_decoded(Output& out, std::uint32_t word) noexcept {
    const auto line = format_decoded_word(decode_word(word));
    char* end = append_text(out.reserve<MAX_DECODED_WORD_LENGTH + 1>(), line.view());
    *end++ = '\n';
    out.commit(end);
}

void write_hex_word(Output& out, std::uint32_t word) noexcept {
    char* end = append_word(out.reserve<WORD_TEXT_LENGTH + 1>(), word);
    *end++ = '\n';
    out.commit(end);
}

// What decode shows: each word decoded, and a heading before each row of a
// plan line. Kept in order until every argument has been checked.
class DecodedLines {
public:
    // A null `out` selects keeping: words and headings are stored for write_kept. Otherwise they
    // are written at once, and a failed write is passed back as false to stop the reader.
    explicit DecodedLines(Output* out) : out_(out) {}
    bool word(std::uint32_t word) {
        if (out_ == nullptr) {
            items_.push_back({word, {}});
            return true;
        }
        write_decoded(*out_, word);
        return !out_->failed();
    }
    bool row(std::string_view heading) {
        if (out_ == nullptr) {
            // Headings share the list with words to keep their order, and a non-empty text is what
            // marks them; the 0 is not used. {0x41800003, ""} is decoded by write_kept, {0,
            // "sender row"} becomes "# sender row". A heading must therefore not be empty.
            items_.emplace_back(0, std::string(heading));
            return true;
        }
        out_->write("# " + std::string(heading) + "\n");
        return !out_->failed();
    }
    void write_kept(Output& out) const {
        for (const auto& [word, heading] : items_) {
            if (heading.empty()) {
                write_decoded(out, word);
            } else {
                out.write("# " + heading + "\n");
            }
        }
    }

private:
    Output* out_;  // null: keep
    std::vector<std::pair<std::uint32_t, std::string>> items_;
};

// What encode writes: each word in hexadecimal, or kept until every
// argument has been checked.
class EncodedWords {
public:
    // Offers the constructor, word and write_kept that read_words needs from its Lines type, and
    // chooses between keeping and writing as DecodedLines does.
    explicit EncodedWords(Output* out) : out_(out) {}
    bool word(std::uint32_t word) {
        if (out_ == nullptr) {
            words_.push_back(word);
            return true;
        }
        write_hex_word(*out_, word);
        return !out_->failed();
    }
    void write_kept(Output& out) const {
        for (const std::uint32_t word : words_) {
            write_hex_word(out, word);
        }
    }

private:
    Output* out_;
    std::vector<std::uint32_t> words_;
};

// decode and encode: the arguments, all checked before anything is written,
// or else standard input as it comes.
template <template <typename> typename Reader, typename Lines>
int read_words(std::string_view command, const std::vector<std::string>& arguments,
               std::string_view terminal_hint) {
    Output out(STDOUT_FILENO);
    if (!arguments.empty()) {
        // A null output makes `kept` store the results, so with three good words and a bad fourth
        // nothing is printed but the message. As nothing has been written by then, the error
        // returns without finish.
        Lines kept(nullptr);
        Reader<Lines> reader("argument", true, kept);
        for (const std::string& argument : arguments) {
            if (!reader.feed_argument(argument)) {
                report(std::string(command) + ": " + reader.problem());
                return EXIT_BAD_INPUT;
            }
        }
        kept.write_kept(out);
        return out.finish(EXIT_OK);
    }

    auto file = InputFile::open("-");
    hint_at_terminal(*file, terminal_hint);
    Lines lines(&out);
    Reader<Lines> reader(file->name(), false, lines);
    if (const auto failed = stream_input(
            command, *file, out, [&reader](std::string_view piece) { return reader.feed(piece); },
            [&reader] { reader.finish(); })) {
        return *failed;
    }
    // stream_input returns nullopt whether the input ended or the reader gave up, so the reader's
    // problem tells the two apart. Answers to the words before the problem are still written.
    if (!reader.problem().empty()) {
        return stop_at_bad_input(out, std::string(command) + ": " + reader.problem());
    }
    return out.finish(EXIT_OK);
}

}  // namespace

int run_decode(const DecodeOptions& options) {
    return read_words<WordReader, DecodedLines>(
        "decode", options.words, "decode: reading words in hexadecimal from the terminal");
}

int run_encode(const EncodeOptions& options) {
    return read_words<MnemonicReader, EncodedWords>(
        "encode", options.lines,
        "encode: reading 'MNEMONIC FIELD=VALUE...' lines from the terminal");
}

int run_where(const WhereOptions& options) {
    // The numbers are all read before the first lookup, so one bad number means no answers, not
    // some of them.
    std::vector<std::uint16_t> tiles;
    tiles.reserve(options.physical.size());
    for (const std::string& text : options.physical) {
        const auto value = parse_decimal(text, MAX_TILE_ARGUMENT);
        if (!value) {
            report("where: " + describe_number_problem("PHYSICAL", text, false, value.error(),
                                                       MAX_TILE_ARGUMENT));
            return EXIT_BAD_INPUT;
        }
        tiles.push_back(static_cast<std::uint16_t>(*value));
    }
    const auto topology = load_topology("where", options.topology);
    if (!topology) {
        return topology.error();
    }
    Output out(STDOUT_FILENO);
    int status = EXIT_OK;
    for (const std::uint16_t physical : tiles) {
        const TilePlace place = place_of(*topology, physical);
        // JSON describes an empty tile too, with a null logical tile; in text form it gets no
        // line, and the message below is its answer.
        if (options.format == OutputFormat::Json) {
            out.write(where_json(place));
        } else if (place.logical) {
            out.write(where_text(place));
        }
        // An empty tile does not end the loop. The tiles after it are still answered, but the
        // status stays EXIT_REFUSED even if they are all found.
        if (!place.logical) {
            status = EXIT_REFUSED;
            if (out.flush()) {
                report("where: " + where_refusal(place, topology_label(options.topology.path)));
            }
        }
    }
    return out.finish(status);
}

namespace {

// "A..B" or "A", within 0..`last`, for --rows and --positions; the status
// after saying what is wrong.
std::expected<std::optional<Span>, int> span_option(std::string_view option,
                                                    const std::string& text, std::uint32_t last) {
    // This is a success that holds no span, not an error: callers test the outer result first and
    // pass the inner optional on.
    if (text.empty()) {
        return std::nullopt;
    }
    // For "0..3" dots is 1, giving "0" and, from index 3, "3". For "3" nothing is found, so the
    // first part is the whole text and also serves as the last: a span of one.
    const std::size_t dots = text.find("..");
    const std::string_view first_text = std::string_view(text).substr(0, dots);
    const std::string_view last_text =
        dots == std::string::npos ? first_text : std::string_view(text).substr(dots + 2);
    const auto first = parse_decimal(first_text, last);
    const auto final = parse_decimal(last_text, last);
    // The ends are compared only once both have parsed. "15..0" fails here although both numbers
    // may be within the limit.
    if (!first || !final || *first > *final) {
        report("map: " + std::string(option) + " \"" + printable(text) +
               "\" is not A..B (or A) with 0 <= A <= B <= " + std::to_string(last));
        return std::unexpected(EXIT_BAD_INPUT);
    }
    return Span{static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*final)};
}

}  // namespace

int run_map(const MapOptions& options) {
    if (options.from && options.to) {
        report("map: give one of --from LOGICAL and --to LOGICAL, not both");
        return EXIT_BAD_INPUT;
    }
    // True also when neither option is given. origin_text is then empty, and so is the origin
    // further down, which is how a map without transfers is drawn.
    const bool from = !options.to.has_value();
    const std::optional<std::string>& origin_text = from ? options.from : options.to;
    if (!origin_text && needs_transfer(options.metric)) {
        report("map: give --from LOGICAL or --to LOGICAL: the " +
               std::string(metric_title(options.metric)) + " is a value of a transfer");
        return EXIT_BAD_INPUT;
    }
    // Checked even when the metric has no use for it, so a bad --count is an error with --metric
    // logical too.
    const auto count = decimal_arguments(
        "map", std::array{DecimalArgument{"--count", options.count, MAX_COUNT_ARGUMENT}});
    if (!count) {
        return count.error();
    }
    std::optional<MapOrigin> origin;
    if (origin_text) {
        const auto value = decimal_arguments(
            "map",
            std::array{DecimalArgument{from ? "--from" : "--to", *origin_text, MAX_TILE_ARGUMENT}});
        if (!value) {
            return value.error();
        }
        origin = MapOrigin{.from = from,
                           .logical = static_cast<std::uint16_t>((*value)[0]),
                           .count = static_cast<std::uint32_t>((*count)[0])};
    }
    // Both are read before either is tested, so one run reports a bad --rows and a bad --positions
    // together.
    const auto rows = span_option("--rows", options.rows, MAP_ROWS - 1);
    const auto positions = span_option("--positions", options.positions, TILES_PER_ROW - 1);
    if (!rows || !positions) {
        return EXIT_BAD_INPUT;
    }
    const auto topology = load_topology("map", options.topology);
    if (!topology) {
        return topology.error();
    }
    auto map = build_map(*topology, options.metric, origin, topology_label(options.topology.path));
    if (!map) {
        // An error other than Count is put down to the origin tile missing from the topology. The
        // message reads `origin`, which relies on build_map refusing only maps that have one.
        const ExchangeError& error = map.error();
        const std::string meaning =
            error.is<ExchangeError::Count>()
                ? count_refusal(origin->count)
                : missing_tile("logical tile", origin->logical, topology->size());
        report("map: cannot plan transfers " + std::string(from ? "from " : "to ") +
               std::to_string(origin->logical) + " (" + std::to_string(origin->count) +
               (origin->count == 1 ? " word): " : " words): ") + meaning + ": " + to_string(error));
        return EXIT_REFUSED;
    }
    // The window is set on the finished map and before a writer sees it. `*rows` and `*positions`
    // remove just the outer result; the optional inside may still be empty.
    choose_window(*map, *rows, *positions);
    Output out(STDOUT_FILENO);
    // The labels reach the SVG writer alone. A new format needs its own case here, or nothing
    // would be written and the status would still be EXIT_OK.
    switch (options.format) {
    case MapFormat::Svg: write_map_svg(out, *map, options.labels); break;
    case MapFormat::Json: write_map_json(out, *map); break;
    case MapFormat::Csv: write_map_csv(out, *map); break;
    case MapFormat::Text: write_map_text(out, *map); break;
    }
    return out.finish(EXIT_OK);
}

}  // namespace zarn_exchange::tool
