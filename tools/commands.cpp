#include "commands.hpp"

#include <unistd.h>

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
#include "tile_map.hpp"
#include "tokenizer.hpp"
#include "topology_file.hpp"
#include "word_reader.hpp"
#include "zarn_exchange/decode.hpp"

namespace zarn_exchange::tool {
namespace {

// The topology in use, or the status after saying why it cannot be read.
std::expected<Topology, int> load_topology(std::string_view command, const TopologyOption& option) {
    if (option.path.empty()) {
        return Topology::k410();
    }
    auto topology = load_topology_file(option.path);
    if (!topology) {
        report(std::string(command) + ": " + topology.error());
        return std::unexpected(EXIT_BAD_INPUT);
    }
    return std::move(*topology);
}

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
        out.flush();
    }
    return std::nullopt;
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
    const Request request{static_cast<std::uint16_t>((*values)[0]),
                          static_cast<std::uint16_t>((*values)[1]),
                          static_cast<std::uint32_t>((*values)[2])};
    Output out(STDOUT_FILENO);
    const PlanExplanation transfer = plan_request(*topology, request);
    const int status = transfer.plan ? EXIT_OK : EXIT_REFUSED;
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
    if (!transfer.plan && out.flush()) {
        report(refusal_message(transfer));
    }
    return out.finish(status);
}

int run_batch(const BatchOptions& options) {
    if (options.topology.path == "-" && options.input == "-") {
        report("batch: standard input cannot hold both the topology (--topology -) and the "
               "requests: give the requests as FILE, or the topology as a file");
        return EXIT_BAD_INPUT;
    }
    const auto topology = load_topology("batch", options.topology);
    if (!topology) {
        return topology.error();
    }
    auto file = InputFile::open(options.input);
    if (!file) {
        report("batch: " + file.error());
        return EXIT_BAD_INPUT;
    }

    Output out(STDOUT_FILENO);
    bool refused = false;
    const auto plan_one = [&](const Request& request) {
        const Answer answer = answer_request(*topology, request, options.format == OutputFormat::Json);
        refused = refused || !answer.plan;
        if (options.format == OutputFormat::Json) {
            write_transfer_json(out, answer);
        } else {
            write_transfer_text(out, answer);
        }
        return !out.failed();
    };
    BatchReader reader(plan_one);

    if (const auto failed = stream_input(
            "batch", *file, out, [&reader](std::string_view piece) { return reader.feed(piece); },
            [&reader] { reader.finish(); })) {
        return *failed;
    }
    if (const auto& malformed = reader.malformed()) {
        return stop_at_bad_input(out, "batch: " + file->name() + ':' + malformed->problem +
                                          "\n  line " + std::to_string(malformed->line) + ": " +
                                          malformed->text);
    }
    return out.finish(refused ? EXIT_REFUSED : EXIT_OK);
}

namespace {

void write_decoded(Output& out, std::uint32_t word) noexcept {
    const auto line = format_decoded_word(decode_word(word));
    char* end = append_text(out.reserve<MAX_DECODED_WORD_LENGTH + 1>(), line.view());
    *end++ = '\n';
    out.commit(end);
}

}  // namespace

int run_decode(const DecodeOptions& options) {
    Output out(STDOUT_FILENO);
    if (!options.words.empty()) {
        // Arguments are all checked before anything is written.
        std::vector<std::uint32_t> words;
        WordReader reader("argument", true, [&words](std::uint32_t word) {
            words.push_back(word);
            return true;
        });
        for (const std::string& argument : options.words) {
            if (!reader.feed_argument(argument)) {
                report("decode: " + reader.problem());
                return EXIT_BAD_INPUT;
            }
        }
        for (const std::uint32_t word : words) {
            write_decoded(out, word);
        }
        return out.finish(EXIT_OK);
    }

    auto file = InputFile::open("-");
    WordReader reader(file->name(), false, [&out](std::uint32_t word) {
        write_decoded(out, word);
        return !out.failed();
    });
    if (const auto failed = stream_input(
            "decode", *file, out, [&reader](std::string_view piece) { return reader.feed(piece); },
            [&reader] { reader.finish(); })) {
        return *failed;
    }
    if (!reader.problem().empty()) {
        return stop_at_bad_input(out, "decode: " + reader.problem());
    }
    return out.finish(EXIT_OK);
}

int run_map(const MapOptions& options) {
    if (options.from.has_value() == options.to.has_value()) {
        report("map: give exactly one of --from LOGICAL and --to LOGICAL");
        return EXIT_BAD_INPUT;
    }
    const bool from = options.from.has_value();
    const auto values = decimal_arguments(
        "map", std::array{DecimalArgument{from ? "--from" : "--to",
                                          from ? *options.from : *options.to, MAX_TILE_ARGUMENT},
                          DecimalArgument{"--count", options.count, MAX_COUNT_ARGUMENT}});
    if (!values) {
        return values.error();
    }
    const auto topology = load_topology("map", options.topology);
    if (!topology) {
        return topology.error();
    }
    const auto origin = static_cast<std::uint16_t>((*values)[0]);
    const auto count = static_cast<std::uint32_t>((*values)[1]);
    const auto map = build_map(*topology, options.metric, from, origin, count,
                               topology_label(options.topology.path));
    if (!map) {
        const ExchangeError& error = map.error();
        const std::string meaning = error.is<ExchangeError::Count>()
                                        ? count_refusal(count)
                                        : missing_tile("logical tile", origin, topology->size());
        report("map: cannot plan transfers " + std::string(from ? "from " : "to ") +
               std::to_string(origin) + " (" + std::to_string(count) +
               (count == 1 ? " word): " : " words): ") + meaning + ": " + to_string(error));
        return EXIT_REFUSED;
    }
    Output out(STDOUT_FILENO);
    if (options.format == MapFormat::Svg) {
        write_map_svg(out, *map);
    } else {
        write_map_text(out, *map);
    }
    return out.finish(EXIT_OK);
}

}  // namespace zarn_exchange::tool
