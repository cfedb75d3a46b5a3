// Every 32-bit word: decoding then encoding with the library's encoders gives
// the word back. Slow (2^32 words), so it runs only when asked for by name.
#include <gtest/gtest.h>

#include <cstdint>

#include "zarn_exchange/decode.hpp"

namespace zarn_exchange {
namespace {

TEST(DecodeRoundTrip, EveryWordEncodesBackToItself) {
    std::uint64_t mismatches = 0;
    std::uint32_t first_mismatch = 0;
    std::uint32_t word = 0;
    do {
        const auto encoded = encode_word(decode_word(word));
        if (!encoded || *encoded != word) {
            if (mismatches++ == 0) {
                first_mismatch = word;
            }
        }
    } while (++word != 0);
    EXPECT_EQ(mismatches, 0U) << "first mismatch: 0x" << std::hex << first_mismatch;
}

}  // namespace
}  // namespace zarn_exchange
