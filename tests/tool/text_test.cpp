// The tool's JSON writer: the same text in place at a cursor as into a
// string, with its commas, nesting and numbers at their edges; and JSON
// strings made of any bytes, as file names are.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "text/escape.hpp"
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
    JsonWriter at_cursor(CharCursor{buffer.data()});
    write(at_cursor);
    EXPECT_EQ(std::string(buffer.data(), at_cursor.end()), text);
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

// Bytes at each edge of the UTF-8 check: a well-formed character is kept as
// it is, and each byte that starts no well-formed sequence becomes U+FFFD
// on its own, so that the bytes after it are read afresh.
struct JsonStringCase {
    std::string_view name;
    std::string_view bytes;
    std::string_view json;
};

constexpr JsonStringCase JSON_STRING_CASES[] = {
    {"lone_first_continuation_byte", "a\x80z", R"("a\ufffdz")"},
    {"lone_last_continuation_byte", "\xbf", R"("\ufffd")"},
    {"overlong_two_byte_leads", "\xc0\xaf\xc1\xbf", R"("\ufffd\ufffd\ufffd\ufffd")"},
    {"first_two_byte_character", "\xc2\x80", "\"\xc2\x80\""},
    {"last_two_byte_character", "\xdf\xbf", "\"\xdf\xbf\""},
    {"two_byte_lead_then_ascii", "\xc2z", R"("\ufffdz")"},
    {"overlong_three_bytes", "\xe0\x9f\xbf", R"("\ufffd\ufffd\ufffd")"},
    {"first_three_byte_character", "\xe0\xa0\x80", "\"\xe0\xa0\x80\""},
    {"last_before_the_surrogates", "\xed\x9f\xbf", "\"\xed\x9f\xbf\""},
    {"first_surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
    {"three_bytes_cut_short", "\xe2\x82", R"("\ufffd\ufffd")"},
    {"overlong_four_bytes", "\xf0\x8f\xbf\xbf", R"("\ufffd\ufffd\ufffd\ufffd")"},
    {"first_four_byte_character", "\xf0\x90\x80\x80", "\"\xf0\x90\x80\x80\""},
    {"last_character", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
    {"past_the_last_character", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
    {"lead_bytes_never_used", "\xf5\xfe\xff", R"("\ufffd\ufffd\ufffd")"},
};

TEST(JsonString, ReplacesEachByteThatStartsNoUtf8SequenceAtTheEdgesOfTheCheck) {
    for (const JsonStringCase& c : JSON_STRING_CASES) {
        EXPECT_EQ(json_string(c.bytes), c.json) << c.name;
    }
}

}  // namespace
}  // namespace zarn_exchange::tool
