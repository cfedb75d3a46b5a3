/*
 * Lists the exit statuses for the help, either all of them or those one command can give.
 */
#include "exit_status.hpp"

#include <string>

namespace zarn_exchange::tool {

std::string exit_status_help(std::optional<Command> command) {
    std::string text = "Exit status:";
    for (const ExitStatus& status : EXIT_STATUSES) {
        if (command && !status.given_by(*command)) {
            continue;
        }
        const std::string code = std::to_string(status.status);
        // Pads the code to five columns: four spaces after "1", two after "141".
        text += "\n  " + code + std::string(5 - code.size(), ' ');
        text += status.meaning;
    }
    return text;
}

}  // namespace zarn_exchange::tool
