// Every way the tool escapes text, each written once: for its messages on a
// terminal, and for the formats it writes (JSON, XML, roff, CSV). Input is
// bytes: any of it may come in that is not UTF-8, or that a terminal would
// read as a command.
#pragma once

#include <string>
#include <string_view>

namespace zarn_exchange::tool {

// Input text (an argument, a token, a line, a file's name) as a message
// shows it: well-formed UTF-8 from U+00A0 on kept as it is, so that
// "données.txt" and "５" read as written; every other byte outside printable
// ASCII as \t, \r, \0 or \xNN, and a backslash doubled, so that no byte
// reaches a terminal as a command (U+0080 to U+009F, which some terminals
// obey, are escaped) and none hides in it (zero-width and direction marks,
// a byte-order mark, are escaped too).
[[nodiscard]] std::string printable(std::string_view text);

// printable(text) between two `mark`s, with "..." before the closing one
// when the text was cut: "abc", 'plan', "1234...".
[[nodiscard]] std::string quoted(std::string_view text, char mark = '"', bool cut = false);

// `text` as a JSON string, quotes included; bytes that are not well-formed
// UTF-8 become U+FFFD, as strict readers require.
[[nodiscard]] std::string json_string(std::string_view text);

// `text` for XML content or an attribute value: the five markup characters
// as entities, and control characters other than tab (which XML 1.0 does not
// allow) as '?'.
[[nodiscard]] std::string xml_escaped(std::string_view text);
// What an XML reader reads back from xml_escaped(text): the text, with its
// control characters other than tab as '?'. For a script that sets a
// document's text itself rather than have a reader read the markup.
[[nodiscard]] std::string xml_read_back(std::string_view text);

// `text` for roff: a backslash as \e, a minus as \-, and \& before a leading
// dot or apostrophe, which would start a request.
[[nodiscard]] std::string roff_escaped(std::string_view text);

// A CSV field: quoted, with its quotes doubled, when it holds a comma, a
// quote or a line break (Schedule("sender delay") does).
[[nodiscard]] std::string csv_field(std::string_view text);

}  // namespace zarn_exchange::tool
