/*
 * Gathers the command descriptions and the tool-wide options, notes and environment variable into
 * one compile-time constant, TOOL. command_line() hands it out for reading and run_tool() passes
 * the same object to the runner, so running the tool and rendering texts from its description
 * share one source. The arrays TOOL is built from have static storage, so they last as long as the
 * program.
 */
#include "commands/registry.hpp"

#include <array>
#include <string>
#include <string_view>

#include "cli/run.hpp"
#include "text/static_text.hpp"

// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the list of commands, from the one line each
#define ZARN_EXCHANGE_LIST_COMMAND(NAME) &NAME##_command,

namespace zarn_exchange::tool {
namespace {

// The program's name, here and nowhere else: the messages, the help, the
// version, the man page and the completion all take it from the Tool.
constexpr std::string_view PROGRAM = "zarn-exchange";

constexpr std::array OPTIONS{help_option(), VERSION.described("Show the version"), log_option()};
constexpr std::array NOTES{static_text<[] {
    return "Run '" + help_command_line(PROGRAM, "COMMAND") +
           "' for the arguments and options of one command.";
}>};
// Expands to &plan_command, &batch_command and so on to &help_command, in the header's order; the
// trailing comma is allowed inside the braces. Only addresses are taken, so the extern
// declarations are enough to build this constant without seeing the commands' values.
constexpr std::array COMMANDS{ZARN_EXCHANGE_COMMANDS(ZARN_EXCHANGE_LIST_COMMAND)};
constexpr std::array ENVIRONMENT{EnvironmentVariable{
    .name = LOG_VARIABLE,
    .value_name = LOG.value_name,
    .description = static_text<[] {
        return "Acts as " + option_form(LOG) + " when " + std::string(LOG.name) +
               " is not given; a level it does not name is warned about and ignored.";
    }>}};
constexpr std::array<std::string_view, 2> SEE_ALSO{
    "The Python package zarn_exchange plans, explains and decodes as the tool does, over numpy "
    "arrays too: python3 -m pydoc zarn_exchange.",
    "The C++ library the tool is built on: #include <zarn_exchange/zarn_exchange.hpp>, found "
    "with 'pkg-config zarn_exchange' or CMake's find_package(zarn_exchange)."};

constexpr Tool TOOL{
    .program = PROGRAM,
    .purpose = "plan transfers over the exchange of the Zarn tile processor",
    .description =
        "Plans point-to-point transfers over the exchange of the Zarn tile processor (K410 "
        "layout: 1472 tiles in 23 rows of 64), decodes and encodes their instruction words, and "
        "maps their timing over the chip.",
    .options = listed(OPTIONS),
    .notes = listed(NOTES),
    .commands = COMMANDS,
    .environment = listed(ENVIRONMENT),
    .see_also = listed(SEE_ALSO),
};

}  // namespace

[[gnu::hot]] const Tool& command_line() noexcept { return TOOL; }

[[gnu::hot]] int run_tool(int argc, char** argv) { return run_command_line(TOOL, argc, argv); }

}  // namespace zarn_exchange::tool
