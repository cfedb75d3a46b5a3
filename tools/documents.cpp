// Writes the man page and the bash completion script of zarn-exchange,
// made from the description of its command line: the build runs it.
//
//   zarn_exchange_documents MAN_PAGE COMPLETION
#include <fstream>
#include <iostream>
#include <string>

#include "command_line.hpp"
#include "help.hpp"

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
    if (argc != 3) {
        std::cerr << "usage: zarn_exchange_documents MAN_PAGE COMPLETION\n";
        return 2;
    }
    const zarn_exchange::tool::CommandLine line;
    const bool written = write_file(argv[1], zarn_exchange::tool::man_page(line)) &&
                         write_file(argv[2], zarn_exchange::tool::bash_completion(line));
    return written ? 0 : 1;
}
