// where [PHYSICAL...]: the logical tile on each physical tile.
#include <unistd.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/common.hpp"
#include "read/tokenizer.hpp"
#include "render/where.hpp"
#include "text/wording.hpp"

namespace zarn_exchange::tool {
namespace {

// The tile a token names, as a trace prints it, or why it names none:
// `PHYSICAL "0xg" is not a number from 0 to 65535 (...)`.
std::expected<std::uint16_t, std::string> physical_of(const Token& token) {
    const auto value = parse_token<parse_tile_number>(token, MAX_TILE_ARGUMENT);
    if (!value) {
        return std::unexpected(describe_number_problem("PHYSICAL", token.text, token.cut,
                                                       value.error(), MAX_TILE_ARGUMENT));
    }
    return static_cast<std::uint16_t>(*value);
}

// Writes each tile's place as it comes, a line for every tile given, so that
// the output's lines stand for the input's tiles one for one; a tile that
// holds no logical tile is named on standard error too.
class Places {
public:
    Places(const Invocation& invocation, const Topology& topology, Output& out)
        : invocation_(invocation),
          topology_(topology),
          out_(out),
          json_(invocation[TEXT_OR_JSON] == OutputFormat::Json) {}

    // False once the output has failed: nothing more can be written.
    bool write(std::uint16_t physical) {
        const TilePlace place = place_of(topology_, physical);
        out_.write(json_ ? where_json(place) : where_text(place));
        if (!place.logical) {
            status_ = EXIT_REFUSED;
            if (out_.flush()) {
                report(invocation_.message(where_refusal(place, topology_label(invocation_))));
            }
        }
        return !out_.failed();
    }

    [[nodiscard]] int status() const noexcept { return status_; }

private:
    const Invocation& invocation_;
    const Topology& topology_;
    Output& out_;
    bool json_;
    int status_ = EXIT_OK;
};

// The tiles of standard input: white space or commas between them, '#'
// starting a comment, as a trace's columns come.
class TileReader {
public:
    TileReader(std::string name, Places& places) : name_(std::move(name)), places_(places) {}

    bool feed(std::string_view bytes) { return tokenizer_.feed(bytes, *this); }
    void finish() { tokenizer_.finish(*this); }
    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }

private:
    friend class tool::Tokenizer;
    bool token(const Token& token) {
        const auto physical = physical_of(token);
        if (!physical) {
            problem_ = input_place(name_, token.line, token.column) + ": " + physical.error();
            return false;
        }
        return places_.write(*physical);
    }

    std::string name_;
    Places& places_;
    Tokenizer tokenizer_{","};
    std::string problem_;
};

int where_of_arguments(const Invocation& invocation) {
    std::vector<std::uint16_t> tiles;
    tiles.reserve(invocation.arguments.size());
    for (const std::string_view text : invocation.arguments) {
        const auto physical = physical_of(argument_token(text));
        if (!physical) {
            report(invocation.message(physical.error()));
            return EXIT_BAD_INPUT;
        }
        tiles.push_back(*physical);
    }
    const auto loaded = load_topology(invocation);
    if (!loaded) {
        return loaded.error();
    }
    Output out(STDOUT_FILENO);
    Places places(invocation, loaded->get(), out);
    for (const std::uint16_t physical : tiles) {
        if (!places.write(physical)) {
            break;
        }
    }
    return out.finish(places.status());
}

int where_of_standard_input(const Invocation& invocation) {
    if (const auto refused =
            refuse_standard_input_twice(invocation, "tiles", "PHYSICAL arguments")) {
        return *refused;
    }
    const auto loaded = load_topology(invocation);
    if (!loaded) {
        return loaded.error();
    }
    auto file = InputFile::open(STANDARD_INPUT);
    if (!file) {
        report(invocation.message(file.error()));
        return EXIT_BAD_INPUT;
    }
    hint_at_terminal(*file,
                     invocation.message("reading physical tiles 'PHYSICAL...' from the terminal"));
    Output out(STDOUT_FILENO);
    Places places(invocation, loaded->get(), out);
    TileReader reader(file->name(), places);
    if (const auto failed = stream_input(
            invocation, *file, out,
            [&reader](std::string_view piece) { return reader.feed(piece); },
            [&reader] { reader.finish(); })) {
        return *failed;
    }
    if (!reader.problem().empty()) {
        return stop_at_bad_input(out, invocation.message(reader.problem()));
    }
    return out.finish(places.status());
}

int run_where(const Invocation& invocation) {
    return invocation.arguments.empty() ? where_of_standard_input(invocation)
                                        : where_of_arguments(invocation);
}

}  // namespace

Command where_command() {
    return {
        .name = "where",
        .summary = "Find the logical tile placed on each PHYSICAL tile, with its row and position.",
        .arguments = {{.name = "PHYSICAL",
                       .description = "Physical tiles (0 to " + std::to_string(MAX_TILE_ARGUMENT) +
                                      "), in decimal or, as traces print them, in hexadecimal "
                                      "after 0x; with none, tiles are read from standard input",
                       .required = false,
                       .repeated = true}},
        .options = {help_option(), format_option(TEXT_OR_JSON), topology_option()},
        .notes = {"Standard input holds tiles separated by white space or commas; '#' starts a "
                  "comment.",
                  "Every tile given has its line, in the order given. A physical tile that holds "
                  "no logical tile shows \"logical none\" (in JSON its \"logical\" is null; "
                  "beyond the exchange's reach its row and position too), is named on standard "
                  "error, and the status is 1."},
        .examples = {{.arguments = "1412"},
                     {.arguments = "0x584 0 1 2 --format json"},
                     {.input = "printf '0x584\\n0x585\\n'"}},
        .exit_statuses = PLANNER_STATUSES,
        .run = run_where,
    };
}

}  // namespace zarn_exchange::tool
