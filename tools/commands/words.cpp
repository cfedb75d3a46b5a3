/*
 * Turns arguments or standard input into WordItems and hands them to the caller's write function,
 * returning the exit status. A LineReader chosen by the kind of input feeds an ItemLines sink,
 * which either keeps the items or writes them at once. With arguments, items are kept until the
 * last argument is accepted and then written together; with standard input they go out as they are
 * read, so they do not pile up in the sink.
 */
#include "commands/words.hpp"

#include <unistd.h>

#include <memory>
#include <utility>

#include "commands/common.hpp"
#include "read/word_reader.hpp"
#include "zarn_exchange/format.hpp"
#include "zarn_exchange/words.hpp"

namespace zarn_exchange::tool {
namespace {

// What decode and encode write, item by item: each goes out as it comes, or,
// made with no output, is kept until every argument has been checked.
class ItemLines final : public WordSink {
public:
    ItemLines(OutputBuffer* out, WriteWordItem write) : out_(out), write_(write) {}

    bool word(std::uint32_t word, const WordPlace& place) override {
        return add({word, place, {}});
    }
    bool row(std::string_view heading) override { return add({0, {}, std::string(heading)}); }

    // Replays the items in the order they were read. It does not look at out.failed() between
    // items, leaving a failure to the finish() that follows in read_words().
    void write_kept(OutputBuffer& out) const {
        for (const WordItem& item : kept_) {
            write_(out, item);
        }
    }

private:
    // False once the output has failed.
    bool add(WordItem item) {
        if (out_ == nullptr) {
            kept_.push_back(std::move(item));
            return true;
        }
        write_(*out_, item);
        return !out_->failed();
    }

    OutputBuffer* out_;  // null: keep
    WriteWordItem write_;
    std::vector<WordItem> kept_;
};

// The reader is handed the sink by reference, so the sink must outlive it; read_words() keeps to
// this by declaring the sink first.
std::unique_ptr<LineReader> make_reader(WordInput input, std::string source,
                                        bool lines_are_arguments, WordSink& sink) {
    if (input == WordInput::Mnemonics) {
        return std::make_unique<MnemonicReader>(std::move(source), lines_are_arguments, sink);
    }
    return std::make_unique<WordReader>(std::move(source), lines_are_arguments, sink);
}

// The reader's problem as the command's message; a name that is no mnemonic
// is sent to the command's help, which lists them.
std::string problem_message(const Invocation& invocation, const LineReader& reader) {
    std::string what = reader.problem();
    if (reader.problem_is_unknown_mnemonic()) {
        what += " (run '" + help_command_line(invocation.tool->program, invocation.command->name) +
                "' for the list)";
    }
    return invocation.message(what);
}

}  // namespace

int read_words(const Invocation& invocation, WordInput input, std::string_view terminal_hint,
               WriteWordItem write) {
    const std::span<const std::string_view> arguments = invocation.arguments;
    Output out(STDOUT_FILENO);
    if (!arguments.empty()) {
        ItemLines kept(nullptr, write);
        const auto reader = make_reader(input, "argument", true, kept);
        for (const std::string_view argument : arguments) {
            // Returning here drops the kept items unwritten, so with a bad third argument the
            // first two leave nothing on standard output.
            if (!reader->feed_argument(argument)) {
                report(problem_message(invocation, *reader));
                return EXIT_BAD_INPUT;
            }
        }
        kept.write_kept(out);
        return out.finish(EXIT_OK);
    }

    auto file = InputFile::open(STANDARD_INPUT);
    hint_at_terminal(*file, invocation.message(terminal_hint));
    ItemLines lines(&out, write);
    const auto reader = make_reader(input, file->name(), false, lines);
    if (const auto failed = stream_input(
            invocation, *file, out,
            [&reader](std::string_view piece) { return reader->feed(piece); },
            [&reader] { reader->finish(); })) {
        return *failed;
    }
    // The reader keeps its problem, such as an unknown mnemonic, until asked, apart from the
    // status stream_input() gives; without this test a run that met bad input would go on to
    // finish with EXIT_OK.
    if (!reader->problem().empty()) {
        return stop_at_bad_input(out, problem_message(invocation, *reader));
    }
    return out.finish(EXIT_OK);
}

}  // namespace zarn_exchange::tool
