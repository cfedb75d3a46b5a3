#include "commands/registry.hpp"

#include <string>
#include <string_view>

#include "cli/run.hpp"

// Every command, a line each, in the order the help lists them: COMMAND(NAME)
// stands for NAME_command(), the description that tools/commands/NAME.cpp
// gives of itself. This list is the only place a command is named outside
// its own file.
// NOLINTBEGIN(cppcoreguidelines-macro-usage): one line declares and lists a command
#define ZARN_EXCHANGE_COMMANDS(COMMAND) \
    COMMAND(plan)                       \
    COMMAND(batch)                      \
    COMMAND(check)                      \
    COMMAND(decode)                     \
    COMMAND(encode)                     \
    COMMAND(where)                      \
    COMMAND(map)                        \
    COMMAND(help)
#define ZARN_EXCHANGE_DECLARE_COMMAND(NAME) Command NAME##_command();
#define ZARN_EXCHANGE_LIST_COMMAND(NAME) NAME##_command(),
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace zarn_exchange::tool {

ZARN_EXCHANGE_COMMANDS(ZARN_EXCHANGE_DECLARE_COMMAND)

namespace {

// The program's name, here and nowhere else: the messages, the help, the
// version, the man page and the completion all take it from the Tool.
constexpr std::string_view PROGRAM = "zarn-exchange";

}  // namespace

const Tool& command_line() {
    static const Tool tool{
        .program = PROGRAM,
        .purpose = "plan transfers over the exchange of the Zarn tile processor",
        .description =
            "Plans point-to-point transfers over the exchange of the Zarn tile "
            "processor (K410 layout: 1472 tiles in 23 rows of 64), decodes and encodes "
            "their instruction words, and maps their timing over the chip.",
        .options = {help_option(), VERSION.described("Show the version"), log_option()},
        .notes = {"Run '" + help_command_line(PROGRAM, "COMMAND") +
                  "' for the arguments and options of one command."},
        .commands = {ZARN_EXCHANGE_COMMANDS(ZARN_EXCHANGE_LIST_COMMAND)},
        .environment = {{.name = LOG_VARIABLE,
                         .value_name = LOG.value_name,
                         .description = "Acts as " + option_form(LOG) + " when " +
                                        std::string(LOG.name) +
                                        " is not given; a level it does not name is warned "
                                        "about and ignored."}},
        .see_also = {"The Python package zarn_exchange plans, explains and decodes as the tool "
                     "does, over numpy arrays too: python3 -m pydoc zarn_exchange.",
                     "The C++ library the tool is built on: #include <zarn_exchange/"
                     "zarn_exchange.hpp>, found with 'pkg-config zarn_exchange' or CMake's "
                     "find_package(zarn_exchange)."},
    };
    return tool;
}

int run_tool(int argc, char** argv) { return run_command_line(command_line(), argc, argv); }

}  // namespace zarn_exchange::tool
