// The marks and keys of the text forms the tool writes and decode reads
// back, named once for the writer and the reader: a refusal's "error=",
// batch's answer to a malformed line, the JSON keys of an answer and of a
// word's place, and the blanks between tokens.
#pragma once

#include <array>
#include <string_view>

namespace zarn_exchange::tool {

// "S->R error=<rendering>" in text; {"error":"<rendering>"} in JSON.
inline constexpr std::string_view ERROR_KEY = "error";
// "malformed=PROBLEM" in text; {"line":N,"malformed":"PROBLEM"} in JSON.
inline constexpr std::string_view MALFORMED_KEY = "malformed";
// The input of a batch answer, when more than one is read.
inline constexpr std::string_view FILE_KEY = "file";
// The line of an answer's request in its input.
inline constexpr std::string_view LINE_KEY = "line";

// The JSON keys of a word's place in decode's objects.
inline constexpr std::string_view ROW_KEY = "row";
inline constexpr std::string_view INDEX_KEY = "index";

// The JSON keys of a plan's tiles, in the order "S(s)->R(r)" shows them.
inline constexpr std::array<std::string_view, 4> TILE_KEYS{"sender_logical", "sender_physical",
                                                           "receiver_logical", "receiver_physical"};

// The white space a line may hold between its tokens, besides its end.
inline constexpr std::string_view BLANKS = " \t\r\v\f";

}  // namespace zarn_exchange::tool
