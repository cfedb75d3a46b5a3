#include <gtest/gtest.h>

#include <ostream>

#include <string_view>

#include "zarn_exchange/format.hpp"

namespace zarn_exchange {
namespace {

constexpr Plan FIRST_PAIR = assemble_plan(0, 2, 53).value();

static_assert(format_transfer_line(0, 0, 1, 2, FIRST_PAIR).view() ==
              "0(0)->1(2) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, "
              "00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61980000, "
              "64000640, 40a00038, 43a00000, 00000000, 00000000]\n");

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
    EXPECT_EQ(ROW_TEXT_LENGTH, 90U);
    const auto line = format_transfer_line(65535, 65535, 65535, 65535, FIRST_PAIR);
    EXPECT_EQ(line.length, MAX_TRANSFER_LINE_LENGTH);
    EXPECT_EQ(line.view().substr(0, 30), "65535(65535)->65535(65535) sen");
    EXPECT_EQ(line.view().back(), '\n');
}

}  // namespace
}  // namespace zarn_exchange
