#include "commands/common.hpp"

#include <algorithm>
#include <utility>

#include "read/topology_reader.hpp"
#include "text/escape.hpp"

namespace zarn_exchange::tool {

std::expected<Topology, std::string> load_topology_file(std::string_view command,
                                                        std::string_view path) {
    auto file = InputFile::open(path);
    if (!file) {
        return std::unexpected(topology_problem(file.error()));
    }
    hint_at_terminal(*file, std::string(command) +
                                ": reading the topology 'PHYSICAL...' (of logical tile 0, 1, "
                                "...) from the terminal");
    TopologyReader reader(file->name());
    for (;;) {
        const auto piece = file->read();
        if (!piece) {
            return std::unexpected(topology_problem(piece.error()));
        }
        if (piece->empty() || !reader.feed(*piece)) {
            break;
        }
    }
    auto topology = reader.finish_topology();
    if (!topology) {
        return std::unexpected(topology_problem(topology.error()));
    }
    return topology;
}

Option format_option(std::vector<std::string> formats) {
    const std::string first = formats.front();
    return choice_option("--format", "FORMAT", "The output format", std::move(formats), first);
}

std::size_t chosen_format(const Invocation& invocation, const std::vector<std::string>& formats) {
    const auto given = invocation.value("--format");
    const auto found = std::find(formats.begin(), formats.end(), given.value_or(formats.front()));
    return found == formats.end() ? 0 : static_cast<std::size_t>(found - formats.begin());
}

Option topology_option() {
    return Option{.name = "--topology",
                  .value_name = "FILE",
                  .description =
                      "Read the topology from FILE ('-': standard input) instead of using the K410 "
                      "layout: the physical tile of logical tile 0, 1, 2, ... as decimal numbers "
                      "separated by white space, '#' starting a comment. Each must be within the "
                      "exchange's reach (0 to " +
                      std::to_string(EXCHANGE_TILES - 1) + ") and given once",
                  .completion = Completion::Files};
}

const Topology& TopologyInUse::get() const noexcept {
    static const Topology k410 = Topology::k410();
    return loaded_ ? *loaded_ : k410;
}

std::expected<TopologyInUse, int> load_topology(std::string_view command,
                                                const Invocation& invocation) {
    const std::string_view path = invocation.value("--topology").value_or("");
    if (path.empty()) {
        return TopologyInUse();
    }
    auto topology = load_topology_file(command, path);
    if (!topology) {
        report(std::string(command) + ": " + topology.error());
        return std::unexpected(EXIT_BAD_INPUT);
    }
    return TopologyInUse(std::move(*topology));
}

std::optional<int> refuse_standard_input_twice(std::string_view command,
                                               const Invocation& invocation,
                                               std::string_view inputs, std::string_view instead) {
    if (invocation.value("--topology") != "-") {
        return std::nullopt;
    }
    report(std::string(command) +
           ": standard input cannot hold both the topology (--topology -) and the " +
           std::string(inputs) + ": give the " + std::string(inputs) + " as " +
           std::string(instead) + ", or the topology as a file");
    return EXIT_BAD_INPUT;
}

std::string topology_label(const Invocation& invocation) {
    const std::string_view path = invocation.value("--topology").value_or("");
    if (path.empty()) {
        return "K410";
    }
    return path == "-" ? "standard input's" : printable(path);
}

std::expected<std::uint64_t, int> decimal_argument(std::string_view command,
                                                   const DecimalArgument& argument) {
    const Token token = argument_token(argument.text);
    const auto value = parse_decimal_token(token, argument.maximum);
    if (!value) {
        report(std::string(command) + ": " +
               describe_number_problem(argument.name, token.text, token.cut, value.error(),
                                       argument.maximum));
        return std::unexpected(EXIT_BAD_INPUT);
    }
    return *value;
}

int stop_at_bad_input(Output& out, const std::string& message) {
    if (out.flush()) {
        report(message);
    }
    return out.finish(EXIT_BAD_INPUT);
}

std::optional<int> stream_input(std::string_view command, InputFile& file, Output& out,
                                const std::function<bool(std::string_view)>& feed,
                                const std::function<void()>& finish) {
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

void hint_at_terminal(const InputFile& file, std::string_view hint) {
    if (file.is_terminal()) {
        report(std::string(hint) + " (end with Ctrl-D; --help for more)");
    }
}

}  // namespace zarn_exchange::tool
