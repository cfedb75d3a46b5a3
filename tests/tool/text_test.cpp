// The tool's JSON writer: the same text in place at a cursor as into a
// string, with its commas, nesting and numbers at their edges.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "text/json.hpp"

namespace zarn_exchange::tool {
namespace {

static_assert([] {
    std::array<char, 24> digits{};
    const char* end = append_decimal64(digits.data(), 10'000'000'000'000'000'001ULL);
    return std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())) ==
           "10000000000000000001";
}());

// Writes the same members to a string and at a cursor; both must agree.
template <typename Write>
std::string written_both_ways(Write write) {
    std::string text;
    JsonWriter to_string(text);
    write(to_string);
    std::array<char, 512> buffer{};
    CharCursor cursor{buffer.data()};
    JsonWriter at_cursor(cursor);
    write(at_cursor);
    EXPECT_EQ(std::string(buffer.data(), cursor.at), text);
    return text;
}

TEST(JsonWriter, NumbersAtTheEdgesOfTheirTypes) {
    const auto text = written_both_ways([](auto& json) {
        json.open_array()
            .number(0)
            .number(std::numeric_limits<std::int32_t>::min())
            .number(std::numeric_limits<std::int64_t>::min())
            .number(std::numeric_limits<std::uint32_t>::max())
            .number(std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1)
            .number(std::uint64_t{1'000'000'000'000})
            .number(std::numeric_limits<std::uint64_t>::max())
            .close_array();
    });
    EXPECT_EQ(text,
              "[0,-2147483648,-9223372036854775808,4294967295,4294967296,1000000000000,"
              "18446744073709551615]");
}

TEST(JsonWriter, PutsACommaBetweenItemsAtEveryDepth) {
    const auto text = written_both_ways([](auto& json) {
        json.open_object().key("a").open_array().word(0x40a0008b).open_object().close_object();
        json.open_array().close_array().null().close_array();
        json.key("b").open_object().key("c").number(1).key("d").null().close_object();
        json.key("e").number(-1).close_object();
    });
    EXPECT_EQ(text, R"({"a":["40a0008b",{},[],null],"b":{"c":1,"d":null},"e":-1})");
}

TEST(JsonWriter, GoesOnInsideAnObjectBegunElsewhere) {
    std::string text = R"({"file":"a.txt")";
    JsonWriter json(text, JsonStart::InObjectWithMembers);
    json.member("line", 3).member("name", std::string_view("x\"y")).close_object();
    EXPECT_EQ(text, R"({"file":"a.txt","line":3,"name":"x\"y"})");
}

}  // namespace
}  // namespace zarn_exchange::tool
