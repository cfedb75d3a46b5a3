/*
 * Turns the options and arguments of an invocation into values a command can run on, and passes
 * input to it piece by piece. Failures travel in two ways: load_topology_file returns the reason
 * as text, while load_topology and decimal_argument report it themselves and return an exit
 * status, so their callers only hand that status on. The topology path is tested the same way when
 * loading and when labelling, which keeps the label true to the table in use.
 */
#include "commands/common.hpp"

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
    // The hint comes before the first read, since that read may block until the user types
    // something.
    hint_at_terminal(*file, std::string(command) +
                                ": reading the topology 'PHYSICAL...' (of logical tile 0, 1, "
                                "...) from the terminal");
    TopologyReader reader(file->name());
    for (;;) {
        const auto piece = file->read();
        if (!piece) {
            return std::unexpected(topology_problem(piece.error()));
        }
        // An empty piece marks the end of the input, and a false from feed stops the reading
        // early. Both lead to finish_topology, which gives the verdict.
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

const Topology& TopologyInUse::get() const noexcept {
    // Built on the first call and kept until the process ends. A reference to a loaded table, by
    // contrast, lasts only as long as this object.
    static const Topology k410 = Topology::k410();
    return loaded_ ? *loaded_ : k410;
}

std::expected<TopologyInUse, int> load_topology(const Invocation& invocation) {
    // A missing option and an empty value both select the K410 layout.
    const std::string_view path = invocation[TOPOLOGY].value_or("");
    if (path.empty()) {
        return TopologyInUse();
    }
    auto topology = load_topology_file(invocation.command->name, path);
    if (!topology) {
        report(invocation.message(topology.error()));
        return std::unexpected(EXIT_BAD_INPUT);
    }
    return TopologyInUse(std::move(*topology));
}

std::optional<int> refuse_standard_input_twice(const Invocation& invocation,
                                               std::string_view inputs, std::string_view instead) {
    // An option that was not given compares unequal here, so it leaves standard input free.
    if (invocation[TOPOLOGY] != STANDARD_INPUT) {
        return std::nullopt;
    }
    report(invocation.message(
        "standard input cannot hold both the topology (" + std::string(TOPOLOGY.name) + " " +
        std::string(STANDARD_INPUT) + ") and the " + std::string(inputs) + ": give the " +
        std::string(inputs) + " as " + std::string(instead) + ", or the topology as a file"));
    return EXIT_BAD_INPUT;
}

std::string topology_label(const Invocation& invocation) {
    const std::string_view path = invocation[TOPOLOGY].value_or("");
    if (path.empty()) {
        return "K410";
    }
    return path == STANDARD_INPUT ? "standard input's" : printable(path);
}

std::expected<std::uint64_t, int> decimal_argument(const Invocation& invocation,
                                                   const DecimalArgument& argument) {
    const Token token = argument_token(argument.text);
    const auto value = parse_decimal_token(token, argument.maximum);
    if (!value) {
        report(invocation.message(describe_number_problem(argument.name, token.text, token.cut,
                                                          value.error(), argument.maximum)));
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

std::optional<int> stream_input(const Invocation& invocation, InputFile& file, Output& out,
                                const std::function<bool(std::string_view)>& feed,
                                const std::function<void()>& finish) {
    for (bool reading = true; reading;) {
        const auto piece = file.read();
        if (!piece) {
            return stop_at_bad_input(out, invocation.message(piece.error()));
        }
        if (piece->empty()) {
            // finish runs only at the end of the input, not when feed stops the loop. Both cases
            // return nullopt, so a caller that must tell them apart has to keep its own record.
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
        report(std::string(hint) + " (end with Ctrl-D; " + std::string(HELP.name) + " for more)");
    }
}

}  // namespace zarn_exchange::tool
