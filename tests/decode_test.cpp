/*
 * Checks that exchange words decode to the right format and fields and encode back to the same
 * word. Layout facts are pinned at compile time, and a table of known words checks the printed
 * text and the round trip at run time. A final sweep plans transfers through Topology and requires
 * the words in their rows to decode to something other than Data, the format that words outside
 * the instruction layouts get.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "zarn_exchange/decode.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

// An encode result without a value compares unequal to the word, so a word that cannot be encoded
// gives false and stops the build.
constexpr bool decodes_to(std::uint32_t word, WordFormat format) {
    return decode_word(word).format == format && encode_word(decode_word(word)) == word;
}

static_assert(decodes_to(OPENING_WORD, WordFormat::Opening));
static_assert(decodes_to(CLOSING_WORD, WordFormat::Closing));
static_assert(decode_word(0x40A0008B).cycles == 139);
// Here a sits in bits 19 to 25: 0x2F80000 >> 19 = 95. In the next word's format it starts at bit
// 14 instead: 0x1C0000 >> 14 = 112.
static_assert(decode_word(0x62F80000).a == 95);
static_assert(decode_word(0x641C0000).a == 112);
static_assert(decode_word(0x7E800001).count_minus_one == 52);
// The send-off count is split: its low six bits are bits 21 to 26 and its high six are bits 14 to
// 19. This word holds 51 and 63, and 63 * 64 + 51 = 4083.
static_assert(decode_word(0x766FC001).count_minus_one == 4083);
// Bit 20 set: the send-off prefix, but not a word the encoder can make.
static_assert(decodes_to(0x70100000, WordFormat::Data));
static_assert(decodes_to(0x80000000 | SEND_LAYOUT.fixed_bits, WordFormat::Data));

struct DecodeCase {
    std::uint32_t word;
    std::string text;
    friend std::ostream& operator<<(std::ostream& out, const DecodeCase& c) {
        return out << c.text;
    }
};

class DecodeText : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeText, GivesTheFieldsAndEncodesBackToTheSameWord) {
    const DecodedWord decoded = decode_word(GetParam().word);
    EXPECT_EQ(format_decoded_word(decoded).view(), GetParam().text);
    const auto encoded = encode_word(decoded);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(*encoded, GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(
    KnownWords, DecodeText,
    ::testing::Values(
        DecodeCase{0x41800003, "41800003  opening"}, DecodeCase{0x43A00000, "43a00000  closing"},
        DecodeCase{0x40A00000, "40a00000  delay cycles=0"},
        DecodeCase{0x40A7FFFF, "40a7ffff  delay cycles=524287"},
        DecodeCase{0x62F80000, "62f80000  delay_pic a=95 b=0 c=0"},
        DecodeCase{0x63FFFFFF, "63ffffff  delay_pic a=127 b=1 c=262143"},
        DecodeCase{0x64000640, "64000640  delay_xpic a=0 b=0 c=1600"},
        DecodeCase{0x67FFFFFF, "67ffffff  delay_xpic a=4095 b=1 c=8191"},
        DecodeCase{0x78000001, "78000001  send words=1 direction=1 base_word=0"},
        DecodeCase{0x7FFFFFFF, "7fffffff  send words=64 direction=7 base_word=262143"},
        DecodeCase{0x70004002, "70004002  send_off words=65 direction=2 base_word=0"},
        DecodeCase{0x77EFFFFF, "77efffff  send_off words=4096 direction=7 base_word=2047"},
        DecodeCase{0x00000001, "00000001  data"}, DecodeCase{0x00000000, "00000000  data"},
        DecodeCase{0x70100000, "70100000  data"}, DecodeCase{0x41800002, "41800002  data"},
        DecodeCase{0xC0A00000, "c0a00000  data"}),
    [](const auto& case_info) { return "word_" + std::to_string(case_info.index); });

TEST(Decode, EveryWordOfEveryPlanOnARowOfPairsDecodesToAnEncoderFormat) {
    const Topology k410 = Topology::k410();
    for (std::uint16_t receiver = 1; receiver < K410_TILES; receiver += 97) {
        for (std::uint32_t count = MIN_COUNT; count <= MAX_COUNT; count += 37) {
            const auto plan = k410.point_to_point(0, receiver, count);
            ASSERT_TRUE(plan.has_value());
            for (const Row* row : {&plan->sender, &plan->receiver}) {
                // Starts at 1 because a receiver row opens with the word 1, which decodes as Data,
                // and stops at the first zero because zeros fill the rest of the row.
                for (std::size_t i = 1; i < row->size() && (*row)[i] != 0; ++i) {
                    EXPECT_NE(decode_word((*row)[i]).format, WordFormat::Data)
                        << "word " << i << " of 0->" << receiver << ", " << count << " words";
                }
            }
        }
    }
}

}  // namespace
}  // namespace zarn_exchange
