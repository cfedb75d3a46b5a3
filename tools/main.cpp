// zarn-exchange: plan, batch, decode and map transfers over the exchange of
// the Zarn tile processor from the command line.

#include "commands/registry.hpp"
#include "process/process.hpp"

int main(int argc, char** argv) {
    // Before anything is opened or written: a closed standard output or a
    // reader that goes away must show up as a failed write that the tool
    // answers, never as output in the wrong file, lost without a word, or a
    // silent death.
    zarn_exchange::process::open_standard_descriptors_and_ignore_sigpipe(
        zarn_exchange::process::ClosedOutput::Fail);
    return zarn_exchange::tool::run_tool(argc, argv);
}
