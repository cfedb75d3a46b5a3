// The command line of `plan`, run in-process through run_tool(): the parser,
// the checks of the arguments, the topology file, the planner and the
// writers, at the speed of persistent mode rather than one process per input
// (the process set-up main() adds is covered by the tool's tests). Each line
// of the input is one argument after "zarn-exchange plan".
//
// Checked, always: the status is 0, 1 or 2 and status 2 leaves standard
// output empty with a message on standard error. When every argument is one
// this target understands (positionals, --format, --explain, --topology,
// --log, each at most once, values in any case), also: a bad argument gives status 2 with a
// message naming it; otherwise the answer is the planner's, called directly
// over the topology the arguments name: the plan line, its explanation or
// its JSON object with status 0, or the refusal with status 1.
//
// Topology files live in a scratch folder the target works in; arguments
// holding '/' are skipped so that nothing outside it is read.
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.hpp"
#include "harness.hpp"
#include "io/exit_status.hpp"
#include "io/log_sink.hpp"
#include "text/escape.hpp"
#include "text/suggest.hpp"
#include "zarn_exchange/diagnostics.hpp"
#include "zarn_exchange/format.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_fuzz {
namespace {

namespace zx = zarn_exchange;
namespace tool = zarn_exchange::tool;

// The files of the scratch folder, and the table each holds (none: refused).
const std::map<std::string, std::pair<std::string, std::optional<std::vector<std::uint16_t>>>>&
topology_files() {
    static const std::map<std::string,
                          std::pair<std::string, std::optional<std::vector<std::uint16_t>>>>
        files{
            {"pair", {"1440 0\n", std::vector<std::uint16_t>{1440, 0}}},
            {"far",
             {"# corners\n0 2047 1504\n63\n", std::vector<std::uint16_t>{0, 2047, 1504, 63}}},
            {"bad", {"1 2x\n", std::nullopt}},
            {"beyond", {"0 2048\n", std::nullopt}},
            {"twice", {"5 7 5\n", std::nullopt}},
            {"empty", {"# none\n", std::nullopt}},
        };
    return files;
}

// The meaning of the arguments, as far as this target understands them.
struct Model {
    bool understood = true;
    std::vector<std::string_view> positionals;
    std::optional<std::string_view> format;
    std::optional<std::string_view> topology;
    std::optional<std::string_view> log;
    bool explain = false;
    // The first option the tool refuses, in argument order: what is wrong
    // and what the message names.
    std::optional<std::pair<std::string, std::string>> option_problem;
};

bool is_command_name(std::string_view argument) {
    return argument == "plan" || argument == "batch" || argument == "decode" || argument == "map" ||
           argument == "encode" || argument == "where" || argument == "help";
}

Model model(const std::vector<std::string_view>& arguments) {
    Model m;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--explain") {
            m.understood = m.understood && !m.explain;
            m.explain = true;
            continue;
        }
        std::optional<std::string_view>* option = nullptr;
        std::string_view name = argument.substr(0, argument.find('='));
        if (name == "--format") {
            option = &m.format;
        } else if (name == "--topology") {
            option = &m.topology;
        } else if (name == "--log") {
            option = &m.log;
        }
        if (option == nullptr) {
            if (argument.starts_with('-') || is_command_name(argument)) {
                m.understood = false;
            } else {
                m.positionals.push_back(argument);
            }
            continue;
        }
        std::string_view value;
        if (name.size() < argument.size()) {
            value = argument.substr(name.size() + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            if (!m.option_problem) {
                m.option_problem = {"an option without its value", std::string(name)};
            }
            continue;
        }
        if (option->has_value() || value.empty() || value.starts_with('-')) {
            m.understood = false;
        }
        *option = value;
        if (m.option_problem) {
            continue;
        }
        if (option == &m.format && !tool::same_in_any_case(value, "text") &&
            !tool::same_in_any_case(value, "json")) {
            m.option_problem = {"an unknown format", "--format"};
        } else if (option == &m.log && !tool::parse_level(value)) {
            m.option_problem = {"an unknown level", "--log: '" + tool::printable(value) + "'"};
        }
    }
    return m;
}

// What is kept of a token of a stream, and of an argument alike.
constexpr std::size_t KEPT_CHARACTERS = 32;

bool is_decimal_argument(std::string_view text, std::uint64_t maximum, std::uint64_t& value) {
    // An argument is read as a token of a stream is: past what is kept, no
    // number, whatever its leading zeros.
    if (text.size() > KEPT_CHARACTERS) {
        return false;
    }
    const auto digits = text.find_first_not_of('0');
    const std::string_view significant = digits == std::string_view::npos ? std::string_view("0")
                                                                          : text.substr(digits);
    return text.find_first_not_of("0123456789") == std::string_view::npos && !text.empty() &&
           is_decimal(significant, maximum, value, 20);
}

std::string describe(const std::vector<std::string_view>& arguments, const Captured& run) {
    std::string text = "arguments:";
    for (const std::string_view argument : arguments) {
        text += ' ' + shown(argument);
    }
    return text + "\nstatus " + std::to_string(run.status) + "\nout: " + shown(run.out) +
           "\nerr: " + shown(run.err);
}

std::string hex_word(std::uint32_t word) { return std::string(zx::format_word(word).view()); }

bool json_row_is(const nlohmann::json& row, const zx::Row& words) {
    if (!row.is_array() || row.size() != words.size()) {
        return false;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (row[i] != hex_word(words[i])) {
            return false;
        }
    }
    return true;
}

// The checks of a command line this target understands.
void check_understood(const Model& m, const std::vector<std::string_view>& arguments,
                      const Captured& run) {
    const auto detail = [&] { return describe(arguments, run); };
    const auto refused_naming = [&](std::string_view what, std::string_view named) {
        require(run.status == tool::EXIT_BAD_INPUT && run.out.empty() &&
                    run.err.find(named) != std::string::npos,
                what,
                [&] { return "expected a message naming " + shown(named) + "\n" + detail(); });
    };
    // The options in the order given, then the positional arguments
    // required, then those left over.
    if (m.option_problem) {
        return refused_naming(m.option_problem->first, m.option_problem->second);
    }
    if (m.positionals.size() < 3) {
        constexpr std::array<std::string_view, 3> names{"SENDER", "RECEIVER", "COUNT"};
        return refused_naming("a missing positional argument", names[m.positionals.size()]);
    }
    if (m.positionals.size() > 3) {
        return refused_naming("a fourth positional argument", tool::printable(m.positionals[3]));
    }
    std::optional<zx::diagnostics::Level> level;
    if (m.log) {
        level = tool::parse_level(*m.log);
    }

    constexpr std::array<std::string_view, 3> names{"SENDER", "RECEIVER", "COUNT"};
    std::array<std::uint64_t, 3> values{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!is_decimal_argument(m.positionals[i], i < 2 ? 0xFFFF : 0xFFFFFFFF, values[i])) {
            const std::string_view given = m.positionals[i];
            return refused_naming("a bad number",
                                  "plan: " + std::string(names[i]) + " \"" +
                                      tool::printable(given.substr(0, KEPT_CHARACTERS)) +
                                      (given.size() > KEPT_CHARACTERS ? "...\"" : "\""));
        }
    }

    std::optional<zx::Topology> topology;
    if (!m.topology) {
        topology = zx::Topology::k410();
    } else {
        const auto file = topology_files().find(std::string(*m.topology));
        if (file == topology_files().end() || !file->second.second) {
            return refused_naming("an unreadable or malformed topology file", "plan: topology: ");
        }
        topology.emplace(*file->second.second);
    }

    const auto sender = static_cast<std::uint16_t>(values[0]);
    const auto receiver = static_cast<std::uint16_t>(values[1]);
    const auto count = static_cast<std::uint32_t>(values[2]);
    const auto plan = topology->point_to_point(sender, receiver, count);
    const bool json = m.format && tool::same_in_any_case(*m.format, "json");
    const bool logging = level && *level >= zx::diagnostics::Level::Debug;
    require(logging || run.err.empty() || !plan, "nothing on standard error", detail);

    if (!plan) {
        require(run.status == tool::EXIT_REFUSED, "a refused plan gives status 1", detail);
        const std::string error = zx::to_string(plan.error());
        if (json) {
            const auto object = nlohmann::json::parse(run.out, nullptr, false);
            require(object.is_object() && object.value("error", std::string()) == error &&
                        object.value("count", std::int64_t{-1}) == std::int64_t{count},
                    "the JSON refusal names the planner's error", detail);
        } else {
            require(run.err.find(error) != std::string::npos,
                    "the refusal message names the planner's error", detail);
            // With --explain, the refusal line and what was found before it.
            const std::string refusal_line =
                std::to_string(sender) + "->" + std::to_string(receiver) + " error=" + error + "\n";
            require(m.explain ? run.out.starts_with(refusal_line) : run.out.empty(),
                    "a refusal prints nothing, or its explanation", detail);
        }
        return;
    }
    require(run.status == tool::EXIT_OK, "a plan gives status 0", detail);
    const std::uint16_t sender_physical = *topology->physical(sender);
    const std::uint16_t receiver_physical = *topology->physical(receiver);
    if (json) {
        require(run.out.ends_with("}\n") && run.out.find('\n') == run.out.size() - 1,
                "one JSON line", detail);
        const auto object = nlohmann::json::parse(run.out, nullptr, false);
        require(object.is_object() && object.value("sender_logical", -1) == sender &&
                    object.value("receiver_logical", -1) == receiver &&
                    object.value("count", std::int64_t{-1}) == std::int64_t{count} &&
                    object.value("sender_physical", -1) == sender_physical &&
                    object.value("receiver_physical", -1) == receiver_physical &&
                    json_row_is(object["sender"], plan->sender) &&
                    json_row_is(object["receiver"], plan->receiver) &&
                    object.contains("sender_decoded") == m.explain,
                "the JSON object is the planner's answer", detail);
        return;
    }
    const auto line =
        zx::format_transfer_line(sender, sender_physical, receiver, receiver_physical, *plan);
    if (m.explain) {
        require(run.out.starts_with(std::string(line.view()) + "  sender          logical " +
                                    std::to_string(sender) + ", physical " +
                                    std::to_string(sender_physical)),
                "the plan line, then the explanation", detail);
    } else {
        require(run.out == line.view(), "the plan line is the planner's answer", detail);
    }
}

// Set once, by setup(); removed at exit.
std::filesystem::path scratch;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void remove_scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

void setup() {
    char folder[] = "/tmp/zarn-fuzz-plan-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        fail("a scratch folder", "mkdtemp failed");
    }
    scratch = folder;
    std::atexit(remove_scratch);
    for (const auto& [name, file] : topology_files()) {
        std::ofstream(scratch / name) << file.first;
    }
    std::filesystem::current_path(scratch);
    ::unsetenv("ZARN_LOG");
}

void check_input(std::string_view data) {
    std::string_view text = data;
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    std::vector<std::string_view> arguments;
    if (!data.empty()) {
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            arguments.push_back(text.substr(at, end - at));
            at = end + 1;
        }
    }
    std::vector<std::string> owned{"zarn-exchange", "plan"};
    for (const std::string_view argument : arguments) {
        if (argument.find('/') != std::string_view::npos ||
            argument.find('\0') != std::string_view::npos) {
            return;
        }
        owned.emplace_back(argument);
    }
    std::vector<char*> argv;
    argv.reserve(owned.size() + 1);
    for (std::string& argument : owned) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const Captured run = capture(
        {}, [&argv] { return tool::run_tool(static_cast<int>(argv.size() - 1), argv.data()); });
    zx::diagnostics::remove_sink();

    require(run.status == tool::EXIT_OK || run.status == tool::EXIT_REFUSED ||
                run.status == tool::EXIT_BAD_INPUT,
            "status 0, 1 or 2", [&] { return describe(arguments, run); });
    if (run.status == tool::EXIT_BAD_INPUT) {
        require(run.out.empty() && run.err.starts_with("zarn-exchange: "),
                "status 2: nothing on standard output, a message on standard error",
                [&] { return describe(arguments, run); });
    }
    for (const std::string_view argument : arguments) {
        if (argument == "--") {
            break;
        }
        if (argument == "++") {
            require(run.status == tool::EXIT_BAD_INPUT &&
                        run.err.find("\"++\" is not an argument") != std::string::npos,
                    "\"++\" is refused by name", [&] { return describe(arguments, run); });
            return;
        }
    }
    const Model m = model(arguments);
    if (m.understood) {
        check_understood(m, arguments, run);
    }
}

}  // namespace zarn_fuzz
