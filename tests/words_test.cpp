/*
 * Checks the encoders against known 32-bit words, the layout tables against their fixed bits, and
 * the count check against its bounds. What can be settled at compile time is a static_assert, so a
 * wrong word stops the build; the longer tables run as parameterised tests. Two rules are kept
 * apart throughout: the delays and send_off mask an operand that is too wide, while encode_send
 * refuses it with an error.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>

#include "zarn_exchange/words.hpp"

namespace zarn_exchange {
namespace {

using E = ExchangeError;

// Known words, pinned at compile time as well.
static_assert(delay(56) == 0x40A00038);
static_assert(delay_pic(95, 0, 0) == 0x62F80000);
static_assert(delay_xpic(0, 0, 1600) == 0x64000640);
// 52 << 21 is 0x06800000 and the direction fills the lowest three bits; with the fixed 0x78000000
// that makes 0x7E800001. A refusal would make value() no constant expression and stop the build.
static_assert(encode_send(52, 1, 0).value() == 0x7E800001);
// The count is split in two: 4083 is 0xFF3, whose low six bits (51) go to bits 26..21 as
// 0x06600000 and whose high six (63) go to bits 19..14 as 0x000FC000.
static_assert(send_off(4083, 1, 0) == 0x766FC001);
static_assert(!validate_count(0).has_value());

// The fixed bits of each format, as its table gives them: send-off fixes bit
// 20 besides bits 31..27.
static_assert(DELAY_LAYOUT.fixed_mask() == 0xFFF80000);
static_assert(DELAY_PIC_LAYOUT.fixed_mask() == 0xFC000000);
static_assert(DELAY_XPIC_LAYOUT.fixed_mask() == 0xFC000000);
static_assert(SEND_LAYOUT.fixed_mask() == 0xF8000000);
static_assert(SEND_OFF_LAYOUT.fixed_mask() == 0xF8100000);
static_assert(SEND_OFF_LAYOUT.operands[0].max() == 4095 && SEND_LAYOUT.operands[0].max() == 63);

// The compile-time checks of the descriptions catch what they claim to.
constexpr WordLayout with_b_on_bit_19() {
    WordLayout layout = DELAY_PIC_LAYOUT;
    layout.operands[1].fields[0] = {.shift = 19, .width = 1};  // a's lowest bit
    return layout;
}
constexpr WordLayout with_a_fixed_bit_in_a_field() {
    WordLayout layout = DELAY_LAYOUT;
    layout.fixed_bits |= 1;  // cycles' bit 0
    return layout;
}
constexpr WordLayout send_off_with_bit_27_set() {
    WordLayout layout = SEND_OFF_LAYOUT;
    layout.fixed_bits |= 1U << 27;  // then a send word would read as a send-off word too
    return layout;
}
static_assert(!detail::fields_apart(with_b_on_bit_19()));
static_assert(!detail::fields_apart(with_a_fixed_bit_in_a_field()));
// Send words start from 0x78000000 and send-off words from 0x70000000, so bit 27 alone tells them
// apart. Bit 20 cannot: in a send word it belongs to the base word.
static_assert(detail::formats_apart(SEND_LAYOUT, SEND_OFF_LAYOUT));
static_assert(!detail::formats_apart(SEND_LAYOUT, send_off_with_bit_27_set()));

struct WordCase {
    const char* name;
    std::uint32_t word;
    std::uint32_t expected;
    // GoogleTest prints a failing parameter through this operator; without it the output would be
    // a dump of raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const WordCase& c) { return out << c.name; }
};

class Encoders : public ::testing::TestWithParam<WordCase> {};

TEST_P(Encoders, GiveTheKnownWord) {
    EXPECT_EQ(GetParam().word, GetParam().expected)
        << std::hex << "got 0x" << GetParam().word << ", want 0x" << GetParam().expected;
}

// Full fields set every free bit of a format, and one past the limit wraps to zero: 524288 is 1 <<
// 19, just above the 19-bit field, and leaves only 0x40A00000. The lambda turns the case names
// into test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    FieldsAndMasking, Encoders,
    ::testing::Values(
        WordCase{"delay_0", delay(0), 0x40A00000}, WordCase{"delay_56", delay(56), 0x40A00038},
        WordCase{"delay_max", delay(524287), 0x40A7FFFF},
        WordCase{"delay_wraps_past_field", delay(524288), 0x40A00000},
        WordCase{"delay_all_ones", delay(0xFFFFFFFF), 0x40A7FFFF},
        WordCase{"pic_95", delay_pic(95, 0, 0), 0x62F80000},
        WordCase{"pic_full_fields", delay_pic(127, 1, 0x3FFFF), 0x63FFFFFF},
        WordCase{"pic_every_operand_overflows", delay_pic(128, 2, 0x40000), 0x60000000},
        WordCase{"xpic_112", delay_xpic(112, 0, 0), 0x641C0000},
        WordCase{"xpic_1600", delay_xpic(0, 0, 1600), 0x64000640},
        WordCase{"xpic_full_fields", delay_xpic(4095, 1, 8191), 0x67FFFFFF},
        WordCase{"xpic_every_operand_overflows", delay_xpic(4096, 2, 8192), 0x64000000},
        WordCase{"send_single_word", encode_send(0, 1, 0).value(), 0x78000001},
        WordCase{"send_53_words", encode_send(52, 1, 0).value(), 0x7E800001},
        WordCase{"send_full_fields", encode_send(63, 7, 0x3FFFF).value(), 0x7FFFFFFF},
        WordCase{"send_off_single_word", send_off(0, 1, 0), 0x70000001},
        WordCase{"send_off_63", send_off(63, 2, 0), 0x77E00002},
        WordCase{"send_off_count_bit_6_lands_in_bit_14", send_off(64, 2, 0), 0x70004002},
        WordCase{"send_off_4083", send_off(4083, 1, 0), 0x766FC001},
        WordCase{"send_off_full_fields_bit_20_clear", send_off(4095, 7, 0x7FF), 0x77EFFFFF},
        WordCase{"send_off_every_operand_overflows", send_off(4096, 8, 0x800), 0x70000000},
        WordCase{"send_off_all_ones", send_off(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), 0x77EFFFFF}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct SendOperands {
    std::uint32_t count_minus_one;
    std::uint32_t direction;
    std::uint32_t base_word;
    friend std::ostream& operator<<(std::ostream& out, const SendOperands& s) {
        return out << "encode_send(" << s.count_minus_one << ", " << s.direction << ", "
                   << s.base_word << ")";
    }
};

class SendRefusals : public ::testing::TestWithParam<SendOperands> {};

TEST_P(SendRefusals, RefuseAnOperandOutsideItsField) {
    const auto [count_minus_one, direction_code, base_word] = GetParam();
    const auto word = encode_send(count_minus_one, direction_code, base_word);
    // error() may be read only when there is no value, so a failure here has to end the test.
    ASSERT_FALSE(word.has_value());
    EXPECT_EQ(word.error(), ExchangeError(E::Schedule{"send instruction operand"}));
}

// The first three cases put one operand just past its width: 64 needs seven bits, 8 needs four and
// 0x40000 needs nineteen. The last has all three too wide and expects the same single error.
INSTANTIATE_TEST_SUITE_P(OneOperandTooWide, SendRefusals,
                         ::testing::Values(SendOperands{64, 0, 0}, SendOperands{0, 8, 0},
                                           SendOperands{0, 0, 0x40000},
                                           SendOperands{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));

// The ranges stop at what both formats keep in the same places: six count bits and eleven base
// bits. Count 64 would already part them, since send_off carries it to bit 14 and encode_send
// refuses it.
TEST(SendFormats, DifferOnlyInBit27WhereBothFieldsHoldTheOperands) {
    for (std::uint32_t count_minus_one = 0; count_minus_one <= 63; ++count_minus_one) {
        for (std::uint32_t direction_code = 0; direction_code <= 7; ++direction_code) {
            for (const std::uint32_t base_word : {0U, 1U, 0x400U, 0x7FFU}) {
                const auto send = encode_send(count_minus_one, direction_code, base_word);
                ASSERT_TRUE(send.has_value());
                EXPECT_EQ(*send ^ send_off(count_minus_one, direction_code, base_word), 1U << 27);
            }
        }
    }
}

// encode_send is left out because it refuses wide operands; the encoders here take any value and
// must mask it before shifting.
TEST(EncodedWords, KeepBit31Clear) {
    for (const std::uint32_t operand : {0U, 1U, 0x7FFFFFFFU, 0x80000000U, 0xFFFFFFFFU}) {
        EXPECT_EQ(delay(operand) >> 31, 0U);
        EXPECT_EQ(delay_pic(operand, operand, operand) >> 31, 0U);
        EXPECT_EQ(delay_xpic(operand, operand, operand) >> 31, 0U);
        EXPECT_EQ(send_off(operand, operand, operand) >> 31, 0U);
    }
}

struct CountCase {
    std::uint32_t count;
    bool accepted;
    friend std::ostream& operator<<(std::ostream& out, const CountCase& c) {
        return out << "count " << c.count;
    }
};

class ValidateCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ValidateCount, AcceptsOneTo4148AndReturnsTheRefusedCount) {
    const auto [count, accepted] = GetParam();
    const auto result = validate_count(count);
    EXPECT_EQ(result.has_value(), accepted);
    if (!accepted) {
        EXPECT_EQ(result.error(), ExchangeError(E::Count{count}));
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, ValidateCount,
                         ::testing::Values(CountCase{0, false}, CountCase{1, true},
                                           CountCase{53, true}, CountCase{4148, true},
                                           CountCase{4149, false}, CountCase{0xFFFFFFFF, false}));

// These encoders mask without an error, so a larger limit would go wrong silently: at count 4148
// the xpic operand is 4095, and at 4149 it would be 4096 and wrap to 0.
TEST(LargestCount, DerivedOperandsStillFitTheirFields) {
    // count - 53 fills the 12-bit xpic field; count - 65 fits the send-off count.
    EXPECT_EQ(delay_xpic(MAX_COUNT - 53, 0, 1600), 0x67FFC640U);
    EXPECT_EQ(send_off(MAX_COUNT - 65, 1, 0), 0x766FC001U);
}

}  // namespace
}  // namespace zarn_exchange
