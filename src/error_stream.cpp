// Apart from to_string, so that a program that never streams an error does
// not link the stream library's machinery.
#include <ostream>
#include <string>

#include "zarn_exchange/error.hpp"

namespace zarn_exchange {

std::ostream& operator<<(std::ostream& out, const ExchangeError& error) {
    const std::string text = to_string(error);
    return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace zarn_exchange
