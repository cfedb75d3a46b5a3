// The library's values as Python sees them: the constants, plans, timings,
// placed tiles and explanations, and the enumerations they hold.
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "arguments.hpp"
#include "bindings.hpp"
#include "enums.hpp"
#include "render/explanation.hpp"
#include "render/plan.hpp"
#include "render/refusal.hpp"
#include "text/output_buffer.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange::python {
namespace {

namespace zx = zarn_exchange;

// A tuple rather than a list: it is kept and handed out again at later reads, so callers must not
// be able to change it, and Plan's __hash__ needs something hashable.
py::tuple row_tuple(const zx::Row& row) {
    py::tuple words(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        words[i] = py::int_(row[i]);
    }
    return words;
}

// The way back from row_tuple, for Plan's constructor and for unpickling. `name` says in the
// errors which of the two rows was wrong. Only the shape of the row is settled here; whether its
// words make a sensible program is not looked at.
zx::Row row_from(py::handle words, std::string_view name) {
    const Column<std::uint32_t> column(words, name);
    // Must stay ahead of the copy below: the row has a fixed size, so a longer input would be
    // written past its end. A shorter one is refused too, not filled up with zeros.
    if (column.values().size() != zx::ROW_WORDS) {
        throw py::value_error(std::string(name) + " must hold " + std::to_string(zx::ROW_WORDS) +
                              " words");
    }
    zx::Row row{};
    std::copy(column.values().begin(), column.values().end(), row.begin());
    return row;
}

// Writes a row in the form of a Python tuple, each word as eight lower-case hex digits: the words
// 1 and 42 come out as (0x00000001, 0x0000002a).
std::string row_text(const zx::Row& row) {
    std::string text = "(";
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The longest piece is a comma, a blank, 0x and eight digits: 12 characters, 13 with the
        // terminating null, so 16 are enough.
        char word[16];
        std::snprintf(word, sizeof word, "%s0x%08x", i == 0 ? "" : ", ",
                      static_cast<unsigned>(row[i]));
        text += word;
    }
    return text + ")";
}

// The caller names T, one type wide enough for all the values listed, because braced lists allow
// no narrowing. For example, fields_text<unsigned>("CountSplit", {{"send_words", 3},
// {"send_off_words", 0}}) gives CountSplit(send_words=3, send_off_words=0).
template <typename T>
std::string fields_text(const char* name, std::initializer_list<std::pair<const char*, T>> fields) {
    std::string text = std::string(name) + "(";
    bool first = true;
    for (const auto& [field, value] : fields) {
        text += (first ? "" : ", ") + std::string(field) + "=" + std::to_string(value);
        first = false;
    }
    return text + ")";
}

// A schedule's counts as its docstring says them: "Exactly 52 words.".
std::string schedule_doc(zx::ReceiverSchedule schedule) {
    std::string text = zx::schedule_counts(schedule) + ".";
    // The full stop added above means there is always a first character to change. The cast to
    // unsigned char is needed because toupper is undefined for a negative char.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// Exactly what `zarn-exchange plan S R C --explain` prints on standard
// output: the plan line and the explanation, from the tool's own renderer.
std::string explanation_text(const zx::PlanExplanation& e) {
    tool::StringOutput out;
    // The plan line has to come first: explanation_repr takes the first line of this text for its
    // head and reads the lines after it as facts.
    tool::write_plan_line(out, tool::answer_of(e));
    tool::write_explanation(out, e);
    return out.text();
}

// The explanation on one line: the plan line's tiles (or its refusal) and
// the facts after it, each as the tool words it, without the decoded rows.
//   <PlanExplanation 90(1)->136(1412): sender logical 90, physical 1: ...; mux time -78; ...>
std::string explanation_repr(const zx::PlanExplanation& e) {
    // Works on the finished text rather than on the fields, so the wording stays the tool's. A
    // change to the renderer's layout (the plan line first, " sender=[" before its rows, the
    // decoded rows last) has to be followed here.
    const std::string text = explanation_text(e);
    std::size_t line_end = text.find('\n');
    std::string head = text.substr(0, line_end);
    // Cuts the rows off a plan line. Where the marker is absent, find gives npos and substr keeps
    // the whole line, so a refusal stays complete.
    head = head.substr(0, head.find(" sender=["));
    std::string facts;
    // Each round starts just after the newline that ended the last line. With the text "a\nbc\n",
    // line_end is 1, `at` is 2, the line is "bc" up to 4, and the next `at`, 5, is the size and
    // ends the loop. The walk relies on every line ending in a newline: npos + 1 would wrap round
    // to 0.
    for (std::size_t at = line_end + 1; at < text.size(); at = line_end + 1) {
        line_end = text.find('\n', at);
        const std::string_view line = std::string_view(text).substr(at, line_end - at);
        // Stops at the first such line instead of skipping it, so a fact the renderer wrote after
        // the rows would not be shown.
        if (line.starts_with("    ") || line.ends_with(" row")) {
            break;  // the decoded rows
        }
        // The first fact is set off from the head by a colon, the later ones from each other by
        // semicolons.
        facts += facts.empty() ? ": " : "; ";
        // Its words, the blanks that align them become one.
        const char* separator = "";
        for (std::size_t word = line.find_first_not_of(' '); word != std::string_view::npos;) {
            // The last word of a line has no blank after it, so find gives npos and min makes that
            // the line's length. The search for the next word then starts at the end, finds
            // nothing and ends the loop. A line "  mux time   -78" becomes "mux time -78".
            const std::size_t end = std::min(line.find(' ', word), line.size());
            facts += separator;
            facts += line.substr(word, end - word);
            separator = " ";
            word = line.find_first_not_of(' ', end);
        }
    }
    return "<PlanExplanation " + head + facts + ">";
}

// What a PlanExplanation is made from: the request, the size of the
// topology and the physical tile of each tile found. Explaining the request
// again over a table that holds just those gives the same explanation.
py::tuple explanation_state(const zx::PlanExplanation& e) {
    // A tile that was not found becomes None, which explanation_from tells apart from physical
    // tile 0.
    const auto physical = [](const std::optional<zx::PlacedTile>& tile) -> py::object {
        return tile ? py::object(py::int_(tile->physical)) : py::object(py::none());
    };
    // The order is a contract with explanation_from, which reads these six by index. __eq__
    // compares the same tuple, so a value added here also becomes part of what makes two
    // explanations equal.
    return py::make_tuple(e.sender_logical, e.receiver_logical, e.count, e.topology_tiles,
                          physical(e.sender), physical(e.receiver));
}

// A row's tuple, made the first time it is read and kept in `row`.
py::object kept_row(py::object& row, const zx::Row& words) {
    // The kept tuple cannot go stale, since the bindings of Plan offer no way to change a row.
    return kept(row, [&] { return py::object(row_tuple(words)); });
}

// A new instance of the class bound for T, holding `value`: the class looked
// up once, rather than by pybind11 at every object made.
template <typename T>
py::object new_instance(T&& value) {
    // The result of this lookup is kept for good, so the class for T must be registered before the
    // first call; looked up earlier, the null for an unknown type would be kept as well. T must be
    // deduced from a temporary: for an lvalue it would be a reference type, which the `new T`
    // below does not accept.
    static const py::detail::type_info* const type = py::detail::get_type_info(typeid(T));
    // pybind11 passes the source as a const void pointer. Casting the const away is sound here
    // because the object behind it is the caller's own non-const temporary.
    const auto move = [](const void* from) -> void* {
        return new T(std::move(*const_cast<T*>(static_cast<const T*>(from))));
    };
    // The cast returns a new reference, which reinterpret_steal takes over without counting it
    // again. No copy constructor is passed, as the move policy uses the move one given last.
    return py::reinterpret_steal<py::object>(py::detail::type_caster_generic::cast(
        &value, py::return_value_policy::move, py::handle(), type, nullptr, move));
}

// A member of the explanation an ExplanationValue holds, for its accessor.
template <auto Member>
const auto& explained(const ExplanationValue& v) {
    // The bound class is the wrapper ExplanationValue, so def_readonly cannot name a member of the
    // explanation inside it. With the member as a template argument, each instance is a plain
    // function that def_property_readonly takes directly.
    return v.explanation.*Member;
}

// Recomputes the explanation instead of restoring its parts. The state (90, 136, 5, 1472, 1, 1412)
// gives a table of 1472 zeros with entry 90 set to 1 and entry 136 to 1412, over which 90 to 136
// with 5 words is explained again. The repeated zeros do no harm: Topology's plain constructor
// checks no entry.
zx::PlanExplanation explanation_from(const py::tuple& state) {
    // Checked before any element is read, as the code below goes up to index 5.
    if (state.size() != 6) {
        throw py::value_error("a PlanExplanation's state is a tuple of 6 values");
    }
    // The limits passed to checked_unsigned match the types cast to, so that the casts cannot
    // silently cut a value down.
    const auto sender = static_cast<std::uint16_t>(checked_unsigned(state[0], UINT16_MAX));
    const auto receiver = static_cast<std::uint16_t>(checked_unsigned(state[1], UINT16_MAX));
    const auto count = static_cast<std::uint32_t>(checked_unsigned(state[2], UINT32_MAX));
    // The table may have at most 65536 entries, one for each value of a 16-bit logical tile. The
    // limit also bounds the memory that a state can ask for.
    std::vector<std::uint16_t> table(checked_unsigned(state[3], std::size_t{UINT16_MAX} + 1));
    for (const auto& [logical, physical] : {std::pair{sender, state[4]}, {receiver, state[5]}}) {
        // A logical tile past the table's end has no entry to write. It is left out here, and
        // explain then finds it missing just as it did the first time.
        if (!physical.is_none() && logical < table.size()) {
            table[logical] = static_cast<std::uint16_t>(checked_unsigned(physical, UINT16_MAX));
        }
    }
    return zx::Topology(std::move(table)).explain(sender, receiver, count);
}

}  // namespace

namespace {

// A local static, so it is ready at the first add_constant, whichever function makes that call. It
// gathers text for as long as the module is being set up.
std::string& constants_section() {
    static std::string section = "Constants:\n";
    return section;
}

}  // namespace

// Sets the value and its description in one step, so no constant added this way can be missing
// from the docs. Entries appear in the order of the calls.
void add_constant(py::module_& module, const char* name, py::object value, const std::string& doc) {
    module.attr(name) = std::move(value);
    std::string& section = constants_section();
    section += "\n" + std::string(name) + "\n";
    for (std::size_t at = 0; at < doc.size();) {
        // Each line of the description is indented by four blanks, so "a\nb" adds two indented
        // lines. For the last line find gives npos, min turns that into the size, and `at` then
        // passes the end. An empty description adds the name alone.
        const std::size_t end = std::min(doc.find('\n', at), doc.size());
        section += "    " + doc.substr(at, end - at) + "\n";
        at = end + 1;
    }
}

// A reference to the growing text, not a finished copy: the module must read it after the last
// add_constant, or the later constants are missing from its docstring.
const std::string& constants_doc() { return constants_section(); }

// The two empty objects are the row tuples, not yet made: a plan whose rows are never read in
// Python does not pay for them.
py::object plan_object(const zx::Plan& plan) { return new_instance(PlanValue{plan, {}, {}}); }

// The four empty members are filled on first read by the accessors for the two tuples of roles,
// the plan and the error.
py::object explanation_object(const zx::PlanExplanation& explanation) {
    return new_instance(ExplanationValue{explanation, {}, {}, {}, {}});
}

// The descriptions and docstrings are put together from the library's own constants, so the
// numbers in them follow a change there; the order of the add_constant calls is the order of the
// list in the module's docstring.
void register_values(py::module_& m) {
    // ---- Constants ----
    add_constant(m, "K410_TILES", py::int_(zx::K410_TILES),
                 "The logical tiles of the K410 layout, " + std::to_string(zx::K410_ROWS) +
                     " rows of " + std::to_string(zx::TILES_PER_ROW) + ": logical 0 to " +
                     std::to_string(zx::K410_TILES - 1) + ".");
    add_constant(m, "K410_ROWS", py::int_(zx::K410_ROWS),
                 "The rows of physical tiles the K410 layout uses.");
    add_constant(m, "TILES_PER_ROW", py::int_(zx::TILES_PER_ROW),
                 "The positions of a row of physical tiles.");
    // The number of rows in the text is an integer division, right as long as EXCHANGE_TILES is a
    // whole number of rows.
    add_constant(m, "EXCHANGE_TILES", py::int_(zx::EXCHANGE_TILES),
                 "The physical tiles within the exchange's reach, 0 to " +
                     std::to_string(zx::EXCHANGE_TILES - 1) + ":\n" +
                     std::to_string(zx::EXCHANGE_TILES / zx::TILES_PER_ROW) + " rows of " +
                     std::to_string(zx::TILES_PER_ROW) + " positions.");
    add_constant(m, "ROW_WORDS", py::int_(zx::ROW_WORDS),
                 "The words of each row of a Plan, filled from word 0 up, zeros after the\n"
                 "last one written.");
    add_constant(m, "MIN_COUNT", py::int_(zx::MIN_COUNT), "The fewest words a transfer carries.");
    add_constant(m, "MAX_COUNT", py::int_(zx::MAX_COUNT), "The most words a transfer carries.");
    add_constant(m, "OPENING_WORD", py::int_(zx::OPENING_WORD),
                 "The first word of the sender's row and the second of the receiver's, in\n"
                 "every plan.");
    add_constant(m, "CLOSING_WORD", py::int_(zx::CLOSING_WORD),
                 "The last word before the zero fill of each row, in every plan.");

    // ---- Plans ----
    py::class_<PlanValue>(
        m, "Plan",
        ("A point-to-point plan: the programs of the sending and the receiving tile,\n" +
         number_word(zx::ROW_WORDS) + " 32-bit words each, zeros after the last word written.")
            .c_str())
        .def(py::init([](py::handle sender, py::handle receiver) {
                 // Only the length and the word type are settled by row_from. The sender is read
                 // first, so where both rows are wrong the error names the sender.
                 return PlanValue{
                     {row_from(sender, "sender"), row_from(receiver, "receiver")}, {}, {}};
             }),
             py::arg("sender"), py::arg("receiver"),
             ("A plan from its two rows of " + number_word(zx::ROW_WORDS) + " words.").c_str())
        .def_property_readonly(
            "sender", [](const PlanValue& v) { return kept_row(v.sender_row, v.plan.sender); },
            ("The sending tile's " + number_word(zx::ROW_WORDS) +
             " words (3 to 5 of them, then zeros).")
                .c_str())
        .def_property_readonly(
            "receiver",
            [](const PlanValue& v) { return kept_row(v.receiver_row, v.plan.receiver); },
            ("The receiving tile's " + number_word(zx::ROW_WORDS) +
             " words (always 7 of them, then zeros).")
                .c_str())
        .def(
            "__array__",
            [](const PlanValue& v, const py::object& dtype, const py::object& copy) {
                // NumPy passes copy=False to ask for a view or an error. The words have to be laid
                // out anew as one array, so no view can be given, while None and True both go on
                // to the copy.
                if (!copy.is_none() && !py::cast<bool>(copy)) {
                    throw py::value_error("a Plan's words are always copied into a new array");
                }
                // The new array's memory is not initialised; the loop below has to write every
                // element of both rows.
                py::array_t<std::uint32_t> words(
                    {py::ssize_t{2}, static_cast<py::ssize_t>(zx::ROW_WORDS)});
                // Checks the number of dimensions once and leaves out the bounds check at each
                // access, so the loop's limits must match the shape given above.
                auto view = words.mutable_unchecked<2>();
                for (py::ssize_t i = 0; i < static_cast<py::ssize_t>(zx::ROW_WORDS); ++i) {
                    view(0, i) = v.plan.sender[static_cast<std::size_t>(i)];
                    view(1, i) = v.plan.receiver[static_cast<std::size_t>(i)];
                }
                // astype runs only when a dtype was asked for; otherwise the uint32 array is
                // returned as it is.
                return dtype.is_none() ? py::object(words) : words.attr("astype")(dtype);
            },
            py::arg("dtype") = py::none(), py::arg("copy") = py::none(),
            ("np.asarray(plan): its words as plan_many lays out a plan, a uint32 array of\n"
             "shape (2, " +
             std::to_string(zx::ROW_WORDS) + "), row 0 the sender's and row 1 the receiver's.")
                .c_str())
        .def(py::self == py::self)
        .def("__hash__",
             [](const PlanValue& v) {
                 // Defining == alone would leave the class unhashable. Plans with equal words give
                 // equal tuples and so equal hashes, as == requires. The tuples are the kept ones,
                 // shared with the sender and receiver properties.
                 return py::hash(py::make_tuple(kept_row(v.sender_row, v.plan.sender),
                                                kept_row(v.receiver_row, v.plan.receiver)));
             })
        .def("__repr__",
             [](const PlanValue& v) {
                 // Uses the constructor's argument names, so the text reads as the call that makes
                 // an equal Plan.
                 return "Plan(sender=" + row_text(v.plan.sender) +
                        ", receiver=" + row_text(v.plan.receiver) + ")";
             })
        .def(py::pickle(
            [](const PlanValue& v) {
                return py::make_tuple(kept_row(v.sender_row, v.plan.sender),
                                      kept_row(v.receiver_row, v.plan.receiver));
            },
            [](const py::tuple& state) {
                // Goes through row_from, so a state with a row of the wrong length raises
                // ValueError. The kept tuples start empty again and are rebuilt from the words
                // when read.
                return PlanValue{
                    {row_from(state[0], "sender"), row_from(state[1], "receiver")}, {}, {}};
            }));

    // No constructor is bound for Timing, nor for PlacedTile and CountSplit below: Python gets
    // them from an explanation or by unpickling, and can only read their fields.
    py::class_<zx::Timing>(m, "Timing",
                           "The route of a pair of physical tiles and the delays it sets.")
        .def_readonly("displacement", &zx::Timing::displacement,
                      ("Signed displacement: never 0, " +
                       doc_range(zx::K410_MIN_DISPLACEMENT, zx::K410_MAX_DISPLACEMENT) +
                       " on the K410 layout.")
                          .c_str())
        .def_readonly("direction", &zx::Timing::direction,
                      ("Direction code: " + std::to_string(zx::DIRECTION_POSITIVE) +
                       " (positive) or " + std::to_string(zx::DIRECTION_NEGATIVE) + " (negative).")
                          .c_str())
        .def_readonly("mux_time", &zx::Timing::mux_time,
                      ("Mux time: " + doc_range(zx::K410_MIN_MUX_TIME, zx::K410_MAX_MUX_TIME) +
                       " on the K410 layout.")
                          .c_str())
        .def_readonly("sender_delay", &zx::Timing::sender_delay,
                      ("Start delay of the sender (" + std::to_string(zx::SENDER_DELAY_BASE) +
                       " - mux_time); " + std::to_string(zx::MIN_SENDER_DELAY) +
                       " means no start delay word.")
                          .c_str())
        .def_readonly("receiver_phase", &zx::Timing::receiver_phase, "Twice the receiver's row.")
        .def(py::self == py::self)
        .def("__repr__",
             [](const zx::Timing& t) {
                 // long long holds both the signed and the unsigned 32-bit fields without
                 // narrowing; a mux time may be negative, such as -78.
                 return fields_text<long long>("Timing", {{"displacement", t.displacement},
                                                          {"direction", t.direction},
                                                          {"mux_time", t.mux_time},
                                                          {"sender_delay", t.sender_delay},
                                                          {"receiver_phase", t.receiver_phase}});
             })
        .def(py::pickle(
            [](const zx::Timing& t) {
                return py::make_tuple(t.displacement, t.direction, t.mux_time, t.sender_delay,
                                      t.receiver_phase);
            },
            [](const py::tuple& state) {
                // Filled by position, so the tuple written above, these casts and the order of
                // Timing's fields must change together. A value that does not fit its type makes
                // the cast raise.
                return zx::Timing{state[0].cast<std::int32_t>(), state[1].cast<std::uint32_t>(),
                                  state[2].cast<std::int32_t>(), state[3].cast<std::int32_t>(),
                                  state[4].cast<std::uint32_t>()};
            }));

    py::class_<zx::PlacedTile>(m, "PlacedTile", "A logical tile and where it sits.")
        .def_readonly("logical", &zx::PlacedTile::logical, "The logical tile.")
        .def_readonly("physical", &zx::PlacedTile::physical, "Its physical tile.")
        .def_readonly("row", &zx::PlacedTile::row, "The physical tile's row.")
        .def_readonly("position", &zx::PlacedTile::position,
                      ("The physical tile's position in its row (" +
                       doc_range(0, zx::TILES_PER_ROW - 1) + ").")
                          .c_str())
        .def(py::self == py::self)
        .def("__repr__",
             [](const zx::PlacedTile& t) {
                 return fields_text<unsigned>("PlacedTile", {{"logical", t.logical},
                                                             {"physical", t.physical},
                                                             {"row", t.row},
                                                             {"position", t.position}});
             })
        .def(py::pickle(
            [](const zx::PlacedTile& t) { return py::make_tuple(t.logical, t.physical); },
            [](const py::tuple& state) {
                // Only the logical and physical tile are stored. place_tile works out the row and
                // position again, so a loaded tile cannot hold a position that disagrees with its
                // physical tile.
                return zx::place_tile(state[0].cast<std::uint16_t>(),
                                      state[1].cast<std::uint16_t>());
            }));

    py::class_<zx::CountSplit>(m, "CountSplit",
                               "How a count splits between the send word and the send-off word.")
        .def_readonly("send_words", &zx::CountSplit::send_words,
                      "Words of the send word (the first packet).")
        .def_readonly("send_off_words", &zx::CountSplit::send_off_words,
                      "Words of the send-off word (0: none is written).")
        .def(py::self == py::self)
        .def("__repr__",
             [](const zx::CountSplit& s) {
                 return fields_text<unsigned>("CountSplit", {{"send_words", s.send_words},
                                                             {"send_off_words", s.send_off_words}});
             })
        .def(py::pickle(
            [](const zx::CountSplit& s) { return py::make_tuple(s.send_words, s.send_off_words); },
            [](const py::tuple& state) {
                // By position again: the send word's count first, then the send-off word's, as in
                // the tuple above.
                return zx::CountSplit{state[0].cast<std::uint32_t>(),
                                      state[1].cast<std::uint32_t>()};
            }));

    // register_enum hands back the Python class, which has to be attached to the module here,
    // whereas py::class_ attaches itself to the module it is given.
    m.attr("ReceiverSchedule") = register_enum<zx::ReceiverSchedule>(
        "ReceiverSchedule", "The receiver schedule a count takes.",
        {{"UpTo51", zx::ReceiverSchedule::UpTo51, schedule_doc(zx::ReceiverSchedule::UpTo51)},
         {"Exactly52", zx::ReceiverSchedule::Exactly52,
          schedule_doc(zx::ReceiverSchedule::Exactly52)},
         {"From53", zx::ReceiverSchedule::From53, schedule_doc(zx::ReceiverSchedule::From53)}});

    // For a receiver's row these roles account for its seven words: the lead at 0, the opening
    // word at 1, the fixed word at 2, the schedule at 3 to 5 and the closing word at 6. The words
    // after that are Unused.
    m.attr("WordRole") = register_enum<zx::WordRole>(
        "WordRole", "What a word of a row is for.",
        {{"Unused", zx::WordRole::Unused, "Zero fill after the closing word."},
         {"Opening", zx::WordRole::Opening, "OPENING_WORD."},
         {"Closing", zx::WordRole::Closing, "CLOSING_WORD."},
         {"StartDelay", zx::WordRole::StartDelay, "Sender: delay word of the start delay."},
         {"FirstPacket", zx::WordRole::FirstPacket, "Sender: the send word."},
         {"Continuation", zx::WordRole::Continuation, "Sender: the send-off word."},
         {"TrailingDelay", zx::WordRole::TrailingDelay,
          "Sender: delay word of the trailing delay."},
         {"ReceiverLead", zx::WordRole::ReceiverLead, "Receiver word 0."},
         {"ReceiverFixed", zx::WordRole::ReceiverFixed,
          "Receiver word 2, the same for every transfer."},
         {"Schedule", zx::WordRole::Schedule, "Receiver words 3 to 5: the receiver schedule's."}});

    // The plain facts are read straight from the explanation through explained. The roles, the
    // plan and the error take more work to turn into Python objects, so they are made on first
    // read and kept in the wrapper.
    py::class_<ExplanationValue>(
        m, "PlanExplanation",
        "Everything a plan is made of, for one request, from the planner's own checks and rules:\n"
        "what was found before a refusal, and with a plan how its rows were laid out.")
        .def_property_readonly("sender_logical", &explained<&zx::PlanExplanation::sender_logical>,
                               "The request's sender.")
        .def_property_readonly("receiver_logical",
                               &explained<&zx::PlanExplanation::receiver_logical>,
                               "The request's receiver.")
        .def_property_readonly("count", &explained<&zx::PlanExplanation::count>,
                               "The request's count.")
        .def_property_readonly("topology_tiles", &explained<&zx::PlanExplanation::topology_tiles>,
                               "The number of logical tiles of the topology.")
        .def_property_readonly("sender", &explained<&zx::PlanExplanation::sender>,
                               "PlacedTile, once looked up; else None.")
        .def_property_readonly("receiver", &explained<&zx::PlanExplanation::receiver>,
                               "PlacedTile, once looked up; else None.")
        .def_property_readonly(
            "timing", &explained<&zx::PlanExplanation::timing>,
            "Timing, known with both tiles (also when the start delay does not fit); else None.")
        .def_property_readonly("split", &explained<&zx::PlanExplanation::split>,
                               "CountSplit with a plan; else None.")
        .def_property_readonly(
            "trailing_delay", &explained<&zx::PlanExplanation::trailing_delay>,
            "The trailing delay with a plan (no delay word when negative); else None.")
        .def_property_readonly("schedule", &explained<&zx::PlanExplanation::schedule>,
                               "ReceiverSchedule with a plan; else None.")
        .def_property_readonly(
            "sender_roles",
            [](const ExplanationValue& v) {
                // The cast by pybind11's stl.h gives a list; it is made a tuple because the same
                // object is handed out at every read and must not be changed by a caller.
                return kept(v.sender_roles,
                            [&] { return py::tuple(py::cast(v.explanation.sender_roles)); });
            },
            "The WordRole of each sender word (all Unused without a plan).")
        .def_property_readonly(
            "receiver_roles",
            [](const ExplanationValue& v) {
                return kept(v.receiver_roles,
                            [&] { return py::tuple(py::cast(v.explanation.receiver_roles)); });
            },
            "The WordRole of each receiver word (all Unused without a plan).")
        .def_property_readonly(
            "plan",
            [](const ExplanationValue& v) {
                const zx::PlanExplanation& e = v.explanation;
                // py::none() is a real object, unlike the null of a member not yet filled, so a
                // refusal's None can be kept just as a Plan is.
                return kept(v.plan, [&] { return e.plan ? plan_object(*e.plan) : py::none(); });
            },
            "The Plan, or None when refused.")
        .def_property_readonly(
            "error",
            [](const ExplanationValue& v) {
                const zx::PlanExplanation& e = v.explanation;
                return kept(v.error, [&] {
                    // The test has to come first, as there is an error to read only where there is
                    // no plan. Exactly one of `plan` and `error` is therefore None. The message is
                    // drawn from this same explanation, with no second planning as point_to_point
                    // needs.
                    return e.plan ? py::none()
                                  : error_object(e.plan.error(), tool::refusal_meaning(e));
                });
            },
            "The refusal as an ExchangeError (not raised), or None with a plan.")
        .def_property_readonly(
            "sender_not_found",
            [](const ExplanationValue& v) { return v.explanation.sender_not_found(); },
            "The refusal was a Tile error for the sender (else, for the receiver).")
        .def(
            "__eq__",
            [](const ExplanationValue& v, const ExplanationValue& other) {
                // Compares what the explanations are made from, since all the rest follows from
                // it. Explanations over two topologies of the same size that differ only at tiles
                // the request does not use are equal. With is_operator, comparing with another
                // type gives NotImplemented rather than a TypeError.
                return explanation_state(v.explanation).equal(explanation_state(other.explanation));
            },
            py::is_operator())
        .def(
            "__str__", [](const ExplanationValue& v) { return explanation_text(v.explanation); },
            "Exactly the text of `zarn-exchange plan SENDER RECEIVER COUNT --explain`.")
        .def("__repr__", [](const ExplanationValue& v) { return explanation_repr(v.explanation); })
        .def(py::pickle([](const ExplanationValue& v) { return explanation_state(v.explanation); },
                        [](const py::tuple& state) {
                            // Only the explanation is rebuilt; the roles, plan and error objects
                            // are made afresh when they are first read.
                            return ExplanationValue{explanation_from(state), {}, {}, {}, {}};
                        }));
}

}  // namespace zarn_exchange::python
