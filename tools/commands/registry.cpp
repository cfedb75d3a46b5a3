/*
 * Puts together the description of the whole command line from one function per command, and runs
 * the tool with it. The same Tool object serves run_tool() and the program that writes the man
 * page and the shell completion, so what is documented is what runs. A new command needs its
 * function declared here and called in the list of commands; a declaration alone does not make it
 * known to the tool.
 */
#include "commands/registry.hpp"

#include "cli/run.hpp"

namespace zarn_exchange::tool {

// Each command's file describes it; this list gives the order the help
// lists them in.
Command plan_command();
Command batch_command();
Command decode_command();
Command encode_command();
Command where_command();
Command map_command();
Command help_command();

const Tool& command_line() {
    // Built at the first call and kept until the program ends, so the reference returned, and
    // pointers to the tool taken from it, stay valid throughout the run.
    static const Tool tool{
        .program = "zarn-exchange",
        .description =
            "Plans point-to-point transfers over the exchange of the Zarn tile "
            "processor (K410 layout: 1472 tiles in 23 rows of 64), decodes and encodes "
            "their instruction words, and maps their timing over the chip.",
        .options = {help_option(),
                    {.name = "--version", .description = "Show the version"},
                    log_option()},
        .notes = {"Run 'zarn-exchange help COMMAND' for the arguments and options of one command."},
        .commands = {plan_command(), batch_command(), decode_command(), encode_command(),
                     where_command(), map_command(), help_command()},
        .environment = {{.name = "ZARN_LOG",
                         .value_name = "LEVEL",
                         .description = "Acts as --log LEVEL when --log is not given; a level it "
                                        "does not name is warned about and ignored."}},
        .see_also = {"The Python package zarn_exchange plans, explains and decodes as the tool "
                     "does, over numpy arrays too: python3 -m pydoc zarn_exchange.",
                     "The C++ library the tool is built on: #include <zarn_exchange/"
                     "zarn_exchange.hpp>, found with 'pkg-config zarn_exchange' or CMake's "
                     "find_package(zarn_exchange)."},
    };
    return tool;
}

// The result is the process's exit status, as run_command_line() gives it.
int run_tool(int argc, char** argv) { return run_command_line(command_line(), argc, argv); }

}  // namespace zarn_exchange::tool
