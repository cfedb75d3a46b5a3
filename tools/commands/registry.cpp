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
    static const Tool tool{
        .program = "zarn-exchange",
        .description =
            "Plans point-to-point transfers over the exchange of the Zarn tile "
            "processor (K410 layout: 1472 tiles in 23 rows of 64), decodes and encodes "
            "their instruction words, and maps their timing over the chip.",
        .options = {help_option(),
                    {.name = "--version", .description = "Show the version"},
                    log_option()},
        .notes = {"Run 'zarn-exchange help COMMAND' for the arguments and options of one command.",
                  "Environment: ZARN_LOG=LEVEL acts as --log LEVEL when --log is not given; a "
                  "level it does not name is warned about and ignored."},
        .commands = {plan_command(), batch_command(), decode_command(), encode_command(),
                     where_command(), map_command(), help_command()},
    };
    return tool;
}

int run_tool(int argc, char** argv) { return run_command_line(command_line(), argc, argv); }

}  // namespace zarn_exchange::tool
