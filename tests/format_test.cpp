/*
 * Holds the text writers to exact output: decimals, eight-digit hexadecimal words, rows and whole
 * transfer lines. Literal expected lines pin the layout, while snprintf serves as the independent
 * reference for numbers and words. The append functions write into a caller's buffer and return
 * the end of what they wrote, and the format functions, which return their text, are then compared
 * with them. Some checks run at compile time, so those paths must stay usable in constant
 * expressions.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "zarn_exchange/format.hpp"

namespace zarn_exchange {
namespace {

constexpr Plan FIRST_PAIR = assemble_plan(0, 2, 53).value();

// The arguments go logical then physical, sender first, so 0, 0, 1, 2 print as 0(0)->1(2).
static_assert(format_transfer_line(0, 0, 1, 2, FIRST_PAIR).view() ==
              "0(0)->1(2) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, "
              "00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61980000, "
              "64000640, 40a00038, 43a00000, 00000000, 00000000]\n");

// Each width from 1 to 10 digits, at both ends: the digit count and the
// pairs written from the last must meet exactly.
constexpr std::string_view decimal(std::uint32_t value, std::array<char, 10>& digits) {
    // The view points into the caller's array, which must outlive it; its length is the returned
    // end minus the start, as no terminator is relied on.
    return {digits.data(),
            static_cast<std::size_t>(detail::append_decimal(digits.data(), value) - digits.data())};
}

TEST(Decimal, EveryWidthAtBothEndsMatchesPrintf) {
    std::vector<std::uint32_t> values{0, 4294967295U};
    // Each power ends one width and starts the next, as 99 and 100 do; 0 and the 32-bit maximum
    // are listed above because no step reaches them.
    for (std::uint64_t power = 10; power <= 1000000000; power *= 10) {
        values.push_back(static_cast<std::uint32_t>(power - 1));
        values.push_back(static_cast<std::uint32_t>(power));
    }
    for (const std::uint32_t value : values) {
        std::array<char, 10> digits{};
        char expected[16];
        std::snprintf(expected, sizeof expected, "%u", value);
        EXPECT_EQ(decimal(value, digits), std::string_view(expected)) << value;
    }
}

static_assert([] {
    std::array<char, 10> digits{};
    return decimal(4294967295U, digits) == "4294967295";
}());

TEST(TransferLine, WritesEveryWordZeroFilledInLowerCase) {
    Plan plan{};
    plan.sender = {0x1, 0xABCDEF01, 0xFFFFFFFF, 0x10, 0, 0, 0, 0, 0x7};
    const auto line = format_transfer_line(4, 128, 5, 130, plan);
    EXPECT_EQ(line.view(),
              "4(128)->5(130) sender=[00000001, abcdef01, ffffffff, 00000010, 00000000, 00000000, "
              "00000000, 00000000, 00000007] receiver=[00000000, 00000000, 00000000, 00000000, "
              "00000000, 00000000, 00000000, 00000000, 00000000]\n");
}

TEST(TransferLine, RowsAreAlways90CharactersAndTheLongestLineFits) {
    // Nine words of 8 digits make 72, eight separators of 2 make 16, and the brackets add 2: 90.
    EXPECT_EQ(ROW_TEXT_LENGTH, 90U);
    const auto line = format_transfer_line(65535, 65535, 65535, 65535, FIRST_PAIR);
    // 65535 is the widest 16-bit number, so four of them give the longest line: 26 characters of
    // tiles, 8 and 10 of labels, two rows of 90 and the newline, 225 in all.
    EXPECT_EQ(line.length, MAX_TRANSFER_LINE_LENGTH);
    EXPECT_EQ(line.view().substr(0, 30), "65535(65535)->65535(65535) sen");
    EXPECT_EQ(line.view().back(), '\n');
}

// Every digit value at every place, and a spread of whole words, against the
// C library's rendering.
TEST(WordText, MatchesPrintfForEveryDigitAtEveryPlaceAndSpreadWords) {
    std::vector<std::uint32_t> words;
    for (std::uint32_t place = 0; place < 32; place += 4) {
        for (std::uint32_t digit = 0; digit < 16; ++digit) {
            words.push_back(digit << place);
            words.push_back(~(digit << place));
        }
    }
    for (std::uint32_t i = 0; i < 1'000'000; ++i) {
        // The multiplier is odd, so different values of i give different words even after the
        // product wraps at 32 bits.
        words.push_back(i * 0x9E3779B9U);
    }
    for (const std::uint32_t word : words) {
        char expected[9];
        std::snprintf(expected, sizeof expected, "%08x", word);
        char written[WORD_TEXT_LENGTH];
        ASSERT_EQ(detail::append_word(written, word), written + WORD_TEXT_LENGTH);
        ASSERT_EQ(std::string_view(written, WORD_TEXT_LENGTH), expected) << word;
    }
}

// The forms that return their text say the same as the writers, with the
// length of what was written.
TEST(TextLines, WordDecimalAndRowSayWhatTheWritersWrite) {
    for (const std::uint32_t value : {0U, 1U, 9U, 10U, 99U, 100U, 0x40A0008BU, 4294967295U}) {
        char word[WORD_TEXT_LENGTH];
        // The view is built from a start and an end pointer, so a wrong returned end shows up as a
        // wrong length.
        EXPECT_EQ(format_word(value).view(),
                  std::string_view(word, detail::append_word(word, value)))
            << value;
        std::array<char, MAX_DECIMAL_LENGTH> digits{};
        EXPECT_EQ(format_decimal(value).view(), decimal(value, digits)) << value;
    }
    for (const Row& row : {FIRST_PAIR.sender, FIRST_PAIR.receiver}) {
        char text[ROW_TEXT_LENGTH];
        const auto line = format_row(row);
        EXPECT_EQ(line.length, ROW_TEXT_LENGTH);
        EXPECT_EQ(line.view(), std::string_view(text, detail::append_row(text, row)));
    }
}

}  // namespace
}  // namespace zarn_exchange
