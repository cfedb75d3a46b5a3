#include <gtest/gtest.h>

#include <ostream>

#include <sstream>
#include <streambuf>
#include <string>

#include "zarn_exchange/error.hpp"

namespace zarn_exchange {
namespace {

using E = ExchangeError;

struct RenderingCase {
    ExchangeError error;
    std::string text;
    friend std::ostream& operator<<(std::ostream& out, const RenderingCase& c) {
        return out << c.text;
    }
};

class Rendering : public ::testing::TestWithParam<RenderingCase> {};

TEST_P(Rendering, ToStringAndStreamGiveTheSameText) {
    const auto& [error, text] = GetParam();
    EXPECT_EQ(to_string(error), text);
    std::ostringstream out;
    out << error;
    // A successful write must not leave an error flag behind on the stream.
    EXPECT_TRUE(out.good());
    EXPECT_EQ(out.str(), text);
}

INSTANTIATE_TEST_SUITE_P(
    EveryVariant, Rendering,
    ::testing::Values(
        RenderingCase{E::Tile{1472}, "Tile(1472)"}, RenderingCase{E::Tile{0}, "Tile(0)"},
        RenderingCase{E::Tile{65535}, "Tile(65535)"},
        RenderingCase{E::DuplicateTile{}, "DuplicateTile"}, RenderingCase{E::Count{0}, "Count(0)"},
        RenderingCase{E::Count{4149}, "Count(4149)"},
        RenderingCase{E::Count{4294967295}, "Count(4294967295)"},
        RenderingCase{E::ReceiverSet{}, "ReceiverSet"},
        RenderingCase{E::Schedule{E::SENDER_DELAY}, R"(Schedule("sender delay"))"},
        RenderingCase{E::Schedule{E::SEND_INSTRUCTION_OPERAND},
                      R"(Schedule("send instruction operand"))"},
        RenderingCase{E::Schedule{"say \"hi\"\\\n\t\r"}, R"(Schedule("say \"hi\"\\\n\t\r"))"},
        RenderingCase{E::Schedule{std::string_view("\0\x01\x7f", 3)},
                      R"(Schedule("\0\u{1}\u{7f}"))"},
        RenderingCase{E::PlanOffsetRange{0, 0}, "PlanOffsetRange { cycles: 0, maximum: 0 }"},
        RenderingCase{E::PlanOffsetRange{70, 64}, "PlanOffsetRange { cycles: 70, maximum: 64 }"},
        RenderingCase{E::PlanOffsetRange{4294967295, 1},
                      "PlanOffsetRange { cycles: 4294967295, maximum: 1 }"},
        RenderingCase{E::Address{64}, "Address(64)"},
        RenderingCase{E::HostPacket{}, "HostPacket"}));

// A control character's escape holds its code in as few hex digits as it
// needs: one up to 0x0f, two from 0x10, where a dropped digit would turn
// 0x10 into \u{0} or \u{1}.
INSTANTIATE_TEST_SUITE_P(
    ControlCharacterEscapes, Rendering,
    ::testing::Values(RenderingCase{E::Schedule{"\x01"}, R"(Schedule("\u{1}"))"},
                      RenderingCase{E::Schedule{"\x0f"}, R"(Schedule("\u{f}"))"},
                      RenderingCase{E::Schedule{"\x10"}, R"(Schedule("\u{10}"))"},
                      RenderingCase{E::Schedule{"a\x10"
                                                "b"},
                                    R"(Schedule("a\u{10}b"))"},
                      RenderingCase{E::Schedule{"\x1f"}, R"(Schedule("\u{1f}"))"},
                      RenderingCase{E::Schedule{"\x7f"}, R"(Schedule("\u{7f}"))"},
                      RenderingCase{E::Schedule{" ~"}, R"(Schedule(" ~"))"}));

// Accepts `room` characters, then refuses.
class LimitedBuffer : public std::streambuf {
public:
    explicit LimitedBuffer(std::size_t room) : room_(room) {}
    std::string taken;

protected:
    // The class sets up no put area, so each character written arrives here one at a time.
    // Returning eof tells the stream that the character was refused.
    int_type overflow(int_type c) override {
        if (room_ == 0 || traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::eof();
        }
        --room_;
        taken += traits_type::to_char_type(c);
        return c;
    }

private:
    std::size_t room_;
};

TEST(Rendering, AStreamThatRefusesTextIsLeftFailed) {
    // Room for 5 of the 11 characters of "Count(4149)": "Count" is taken, then "(" is refused and
    // the stream sets its bad bit.
    LimitedBuffer buffer(5);
    std::ostream out(&buffer);
    out << ExchangeError(E::Count{4149});
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(buffer.taken, "Count");
}

TEST(Inspection, IndexNameAndPayloadFollowTheVariant) {
    const ExchangeError tile = E::Tile{7};
    EXPECT_EQ(tile.index(), E::INDEX_OF<E::Tile>);
    EXPECT_EQ(tile.name(), "Tile");
    EXPECT_TRUE(tile.is<E::Tile>());
    EXPECT_FALSE(tile.is<E::Count>());
    // ASSERT rather than EXPECT, since the next line dereferences the pointer. Asking for a
    // variant the error does not hold gives null instead.
    ASSERT_NE(tile.get_if<E::Tile>(), nullptr);
    EXPECT_EQ(tile.get_if<E::Tile>()->logical, 7);
    EXPECT_EQ(tile.get_if<E::Count>(), nullptr);

    const ExchangeError range = E::PlanOffsetRange{.cycles = 70, .maximum = 64};
    EXPECT_EQ(range.index(), E::INDEX_OF<E::PlanOffsetRange>);
    EXPECT_EQ(range.name(), "PlanOffsetRange");
    EXPECT_EQ(range.get_if<E::PlanOffsetRange>()->cycles, 70U);
    EXPECT_EQ(range.get_if<E::PlanOffsetRange>()->maximum, 64U);
}

TEST(Inspection, VariantsAreNumberedInDeclarationOrder) {
    const ExchangeError errors[] = {E::Tile{0},
                                    E::DuplicateTile{},
                                    E::Count{0},
                                    E::ReceiverSet{},
                                    E::Schedule{E::SENDER_DELAY},
                                    E::PlanOffsetRange{0, 0},
                                    E::Address{0},
                                    E::HostPacket{}};
    // A variant added to the type fails here until it is also added to the list above, which must
    // keep the declaration order.
    ASSERT_EQ(std::size(errors), E::VARIANT_COUNT);
    for (std::size_t index = 0; index < std::size(errors); ++index) {
        EXPECT_EQ(errors[index].index(), index);
        EXPECT_EQ(errors[index].name(), VARIANT_NAMES[index]);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: 0 when the text starts with the name, npos otherwise.
        EXPECT_EQ(to_string(errors[index]).rfind(VARIANT_NAMES[index], 0), 0U)
            << "rendering starts with the variant's name";
    }
}

TEST(Equality, ComparesVariantAndPayload) {
    EXPECT_EQ(ExchangeError(E::Count{0}), ExchangeError(E::Count{0}));
    EXPECT_NE(ExchangeError(E::Count{0}), ExchangeError(E::Count{1}));
    // The same number in two different variants: the payload alone must not decide equality.
    EXPECT_NE(ExchangeError(E::Count{64}), ExchangeError(E::Address{64}));
    EXPECT_NE(ExchangeError(E::DuplicateTile{}), ExchangeError(E::HostPacket{}));
    // Equal because the texts match, whether or not the two literals share storage.
    EXPECT_EQ(ExchangeError(E::Schedule{E::SENDER_DELAY}),
              ExchangeError(E::Schedule{"sender delay"}));
    EXPECT_NE(ExchangeError(E::Schedule{E::SENDER_DELAY}),
              ExchangeError(E::Schedule{E::SEND_INSTRUCTION_OPERAND}));
}

// Indexes run from 0 for Tile to 7 for HostPacket, so a reordering of the variants stops the
// build.
static_assert(ExchangeError(E::Tile{3}).index() == 0 && E::INDEX_OF<E::HostPacket> == 7);
static_assert(ExchangeError(E::Schedule{E::SENDER_DELAY}).name() == "Schedule");
static_assert(ExchangeError(E::Tile{3}) == E::Tile{3});
static_assert(sizeof(ExchangeError) <= 24, "a small value, copied as a whole");

}  // namespace
}  // namespace zarn_exchange
