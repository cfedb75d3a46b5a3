// Feeding a reader its input cut into pieces, as reads from a pipe cut it:
// the reader tests and the fuzz targets of the readers check that the cut
// changes nothing.
#pragma once

#include <cstddef>
#include <string_view>

namespace zarn_exchange::testing {

// Feeds `text` to `reader` in pieces of `piece` bytes (0: whole), until
// reader.feed() refuses one. True when every piece was taken, so that the
// caller can tell the reader the input has ended.
template <typename Reader>
bool feed_in_pieces(Reader& reader, std::string_view text, std::size_t piece) {
    const std::size_t step = piece == 0 ? text.size() : piece;
    for (std::size_t at = 0; at < text.size(); at += step) {
        if (!reader.feed(text.substr(at, step))) {
            return false;
        }
    }
    return true;
}

}  // namespace zarn_exchange::testing
