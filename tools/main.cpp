// zarn-exchange: plan, batch, decode and map transfers over the exchange of
// the Zarn tile processor from the command line.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "cli.hpp"

namespace {

// Descriptors 0 to 2 are made sure to be open, so that a file the tool opens
// never becomes its standard output; SIGPIPE is ignored, so that a reader
// going away shows up as a failed write that the tool can answer.
void prepare_process() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
    prepare_process();
    return zarn_exchange::tool::run_tool(argc, argv);
}
