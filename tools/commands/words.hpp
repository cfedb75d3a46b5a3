// What decode and encode share: reading their words or lines from the
// arguments, all checked before anything is written, or else from standard
// input as it comes; and the list of mnemonics their help gives.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/common.hpp"

namespace zarn_exchange::tool {

// What decode and encode write, item by item: each goes out as it comes, or,
// made with no output, is kept until every argument has been checked.
template <typename Item>
class ItemLines {
public:
    using WriteItem = void (*)(OutputBuffer& out, const Item& item);

    ItemLines(OutputBuffer* out, WriteItem write) : out_(out), write_(write) {}

    // False once the output has failed.
    bool add(Item item) {
        if (out_ == nullptr) {
            kept_.push_back(std::move(item));
            return true;
        }
        write_(*out_, item);
        return !out_->failed();
    }
    void write_kept(OutputBuffer& out) const {
        for (const Item& item : kept_) {
            write_(out, item);
        }
    }

private:
    OutputBuffer* out_;  // null: keep
    WriteItem write_;
    std::vector<Item> kept_;
};

// Reads the command's arguments, or else standard input (where someone at a
// terminal is told `terminal_hint`), with `Reader<Lines>` (a WordReader or
// MnemonicReader) into `Lines`, which writes each item with `write` to the
// output it is made with, or keeps it (made with none) until write_kept().
template <template <typename> typename Reader, typename Lines>
int read_words(const Invocation& invocation, std::string_view terminal_hint,
               typename Lines::WriteItem write) {
    const std::vector<std::string_view>& arguments = invocation.arguments;
    Output out(STDOUT_FILENO);
    if (!arguments.empty()) {
        Lines kept(nullptr, write);
        Reader<Lines> reader("argument", true, kept);
        for (const std::string_view argument : arguments) {
            if (!reader.feed_argument(argument)) {
                report(invocation.message(reader.problem()));
                return EXIT_BAD_INPUT;
            }
        }
        kept.write_kept(out);
        return out.finish(EXIT_OK);
    }

    auto file = InputFile::open(STANDARD_INPUT);
    hint_at_terminal(*file, invocation.message(terminal_hint));
    Lines lines(&out, write);
    Reader<Lines> reader(file->name(), false, lines);
    if (const auto failed = stream_input(
            invocation, *file, out,
            [&reader](std::string_view piece) { return reader.feed(piece); },
            [&reader] { reader.finish(); })) {
        return *failed;
    }
    if (!reader.problem().empty()) {
        return stop_at_bad_input(out, invocation.message(reader.problem()));
    }
    return out.finish(EXIT_OK);
}

// Each format as decode writes it and encode reads it, from the format
// descriptions themselves: "delay cycles=N", "opening (41800003)".
[[nodiscard]] std::string mnemonics_note();

}  // namespace zarn_exchange::tool
