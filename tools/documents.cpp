// Writes the man page and the bash completion script of the tool,
// made from the description of its command line: the build runs it, with
// the date the man page gives (the release's, so that the same sources make
// the same page).
//
//   zarn_exchange_documents MAN_PAGE COMPLETION DATE
#include <fstream>
#include <iostream>
#include <string>

#include "cli/completion.hpp"
#include "cli/man_page.hpp"
#include "cli/run.hpp"
#include "commands/registry.hpp"

namespace {

bool write_file(const char* path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::cerr << "zarn_exchange_documents: cannot write " << path << '\n';
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    namespace tool = zarn_exchange::tool;
    if (argc != 4) {
        std::cerr << "usage: zarn_exchange_documents MAN_PAGE COMPLETION DATE\n";
        return 2;
    }
    const bool written =
        write_file(argv[1], tool::man_page(tool::command_line(),
                                           tool::version_line(tool::command_line()), argv[3])) &&
        write_file(argv[2], tool::bash_completion(tool::command_line()));
    return written ? 0 : 1;
}
