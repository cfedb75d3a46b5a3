// Apart from to_string, so that a program that never streams an error does
// not link the stream library's machinery.
#include <ostream>
#include <string>

#include "zarn_exchange/error.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

std::ostream& write_text(std::ostream& out, const std::string& text) {
    return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ExchangeError& error) {
    return write_text(out, to_string(error));
}

std::ostream& operator<<(std::ostream& out, const TopologyError& error) {
    return write_text(out, to_string(error));
}

}  // namespace zarn_exchange
