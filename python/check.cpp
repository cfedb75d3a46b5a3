// Rows held against the rules, as Python sees them: Topology.check and
// Topology.identify, and the values they give. The pair index that identify
// reads is built once per Topology, the first time it is needed.
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "bindings.hpp"
#include "enums.hpp"
#include "render/refusal.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange::python {
namespace {

namespace zx = zarn_exchange;

// What Topology.check gives: the first difference, or the refusal (an
// ExchangeError instance, not raised).
struct CheckAnswer {
    // Empty in two cases, when the rows match and when the request is refused, so it must be read
    // together with `error`.
    std::optional<zx::WordDifference> difference;
    // Starts as Python's None and not as a null object: the accessors, the repr and the comparison
    // all ask is_none(), which is false for a null handle.
    py::object error = py::none();
};

// What Topology.identify gives: the identification and the first pairs,
// and the objects its accessors give, each made the first time it is read
// and kept.
struct IdentifyAnswer {
    zx::Identification identification;
    // Holds as many entries as `identification.pairs_written` says. That can be fewer than its
    // pair_count, as the caller's limit cuts this list only.
    std::vector<zx::LogicalPair> pairs;
    // These three are mutable because the accessors receive the answer as const. They are a cache
    // only: comparison and pickling leave them out.
    mutable py::object reading;  // null until read
    mutable py::object pairs_tuple;
    // None, the value when there are pairs, is itself a non-null object, so kept() stores it like
    // any other and does not make it again.
    mutable py::object no_pairs;
};

std::string hex_word(std::uint32_t word) {
    // Ten characters and the terminator are needed: 42 gives "0x0000002a".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(word));
    return text;
}

// "PlanRow.Sender", "NoPairs.Reason.StartDelay": an enumerator by its class's
// qualified name and its own.
template <typename Enum>
std::string enum_text(Enum value) {
    // Goes through the Python member, so the names in a repr are those given to register_enum and
    // no second table of names is needed here. The enum must therefore be registered before a
    // value is worded, and the GIL held.
    const py::object member = py::cast(value);
    return py::cast<std::string>(member.attr("__class__").attr("__qualname__")) + "." +
           py::cast<std::string>(member.attr("name"));
}

// Words an optional for a repr. A present 0 gives "0" and only an absent value gives "None", so
// the two stay distinct.
template <typename T>
std::string optional_text(const std::optional<T>& value) {
    if (!value) {
        return "None";
    }
    // Decided at compile time, since each branch suits only its own kind of T: enums have a Python
    // name to show, integers only their digits.
    if constexpr (std::is_enum_v<T>) {
        return enum_text(*value);
    } else {
        return std::to_string(*value);
    }
}

// "Name(field=value, ...)" of fields already worded.
std::string fields_text(const char* name,
                        std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string text = std::string(name) + "(";
    // Empty for the first field and ", " from then on, so no comma leads or trails. With no fields
    // the text is "Name()".
    const char* separator = "";
    for (const auto& [field, value] : fields) {
        // The std::string around `field` is needed: `separator` and `field` are both char
        // pointers, which `+` cannot join.
        text += separator + std::string(field) + "=" + value;
        separator = ", ";
    }
    return text + ")";
}

std::string difference_repr(const zx::WordDifference& d) {
    return fields_text("WordDifference", {{"row", enum_text(d.row)},
                                          {"index", std::to_string(d.index)},
                                          {"found", hex_word(d.found)},
                                          {"expected", hex_word(d.expected)},
                                          {"role", enum_text(d.role)}});
}

std::string malformed_repr(const zx::MalformedWord& m) {
    return fields_text("MalformedWord", {{"row", enum_text(m.row)},
                                         {"index", std::to_string(m.index)},
                                         {"word", hex_word(m.word)},
                                         {"reason", enum_text(m.reason)}});
}

// The malformed word is written out in full inside this text, by its own repr function, so one
// line shows both what was read and where reading met a word no plan holds.
std::string reading_repr(const zx::PlanReading& r) {
    return fields_text("PlanReading",
                       {{"count", optional_text(r.count)},
                        {"sender_delay", optional_text(r.sender_delay)},
                        {"direction", optional_text(r.direction)},
                        {"receiver_phase", optional_text(r.receiver_phase)},
                        {"schedule", optional_text(r.schedule)},
                        {"malformed", r.malformed ? malformed_repr(*r.malformed) : "None"}});
}

std::string no_pairs_repr(const zx::NoPairs& n) {
    return fields_text("NoPairs", {{"reason", enum_text(n.reason)},
                                   {"lowest", std::to_string(n.lowest)},
                                   {"highest", std::to_string(n.highest)}});
}

// ---- Pickled states: plain tuples of ints, None where a value is absent ----

template <typename Enum>
Enum enum_from(py::handle value) {
    // The inverse of the static_cast<int> in the state functions. Pickles store the enumerator's
    // number and not its name, so renumbering an enum changes what pickles already written mean.
    return static_cast<Enum>(value.cast<int>());
}

// Together with optional_from this keeps absent and zero apart: an absent count is pickled as
// None, a count of 0 as the int 0.
template <typename T>
py::object optional_state(const std::optional<T>& value) {
    if (!value) {
        return py::none();
    }
    if constexpr (std::is_enum_v<T>) {
        return py::int_(static_cast<int>(*value));
    } else {
        return py::int_(*value);
    }
}

template <typename T>
std::optional<T> optional_from(py::handle value) {
    // Tested before any cast because None does not convert to an integer or enumerator: the cast
    // would throw instead of giving an absent value.
    if (value.is_none()) {
        return std::nullopt;
    }
    if constexpr (std::is_enum_v<T>) {
        return enum_from<T>(value);
    } else {
        return value.cast<T>();
    }
}

// The state has no field names, only positions: row, index, found, expected, role. difference_from
// reads by the same positions, so the two must change together.
py::tuple difference_state(const zx::WordDifference& d) {
    return py::make_tuple(static_cast<int>(d.row), d.index, d.found, d.expected,
                          static_cast<int>(d.role));
}

// Fills the struct by position, so the order here also has to follow the order in which
// WordDifference declares its members.
zx::WordDifference difference_from(const py::tuple& s) {
    return {enum_from<zx::PlanRow>(s[0]), s[1].cast<std::size_t>(), s[2].cast<std::uint32_t>(),
            s[3].cast<std::uint32_t>(), enum_from<zx::WordRole>(s[4])};
}

py::tuple malformed_state(const zx::MalformedWord& m) {
    return py::make_tuple(static_cast<int>(m.row), m.index, m.word, static_cast<int>(m.reason));
}

zx::MalformedWord malformed_from(const py::tuple& s) {
    return {enum_from<zx::PlanRow>(s[0]), s[1].cast<std::size_t>(), s[2].cast<std::uint32_t>(),
            enum_from<zx::Malformation>(s[3])};
}

// Five optionals, then the malformed word as a nested tuple or None. The conversion to py::object
// gives both arms of the conditional one type.
py::tuple reading_state(const zx::PlanReading& r) {
    return py::make_tuple(optional_state(r.count), optional_state(r.sender_delay),
                          optional_state(r.direction), optional_state(r.receiver_phase),
                          optional_state(r.schedule),
                          r.malformed ? py::object(malformed_state(*r.malformed)) : py::none());
}

// Undoes reading_state item by item. The start delay is the one signed value: -1 says there is no
// start delay word, which differs from None, a delay that could not be read.
zx::PlanReading reading_from(const py::tuple& s) {
    return {optional_from<std::uint32_t>(s[0]),
            optional_from<std::int32_t>(s[1]),
            optional_from<std::uint32_t>(s[2]),
            optional_from<std::uint32_t>(s[3]),
            optional_from<zx::ReceiverSchedule>(s[4]),
            s[5].is_none() ? std::nullopt : std::optional(malformed_from(s[5].cast<py::tuple>()))};
}

// The bounds are stored as they are, also when lowest > highest, which stands for an empty range
// and must survive the round trip.
py::tuple no_pairs_state(const zx::NoPairs& n) {
    return py::make_tuple(static_cast<int>(n.reason), n.lowest, n.highest);
}

zx::NoPairs no_pairs_from(const py::tuple& s) {
    return {enum_from<zx::NoPairs::Reason>(s[0]), s[1].cast<std::int32_t>(),
            s[2].cast<std::int32_t>()};
}

// Serves both the `pairs` accessor and the pickled state, so its form, a tuple of (sender,
// receiver) tuples, is also part of the pickle format. No pairs give an empty tuple.
py::tuple pairs_tuple(const std::vector<zx::LogicalPair>& pairs) {
    py::tuple tuple(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        tuple[i] = py::make_tuple(pairs[i].sender_logical, pairs[i].receiver_logical);
    }
    return tuple;
}

// Stores the reading, the full count, the pairs kept and the reason for none. The cached objects
// are left out because they can be made again from these.
py::tuple identify_state(const IdentifyAnswer& a) {
    const zx::Identification& i = a.identification;
    return py::make_tuple(reading_state(i.reading), i.pair_count, pairs_tuple(a.pairs),
                          i.no_pairs ? py::object(no_pairs_state(*i.no_pairs)) : py::none());
}

IdentifyAnswer identify_from(const py::tuple& s) {
    IdentifyAnswer a;
    a.identification.reading = reading_from(s[0].cast<py::tuple>());
    a.identification.pair_count = s[1].cast<std::size_t>();
    // Each entry is read back as two 16-bit tile numbers; the cast throws for a number outside
    // that range.
    for (const py::handle pair : s[2].cast<py::tuple>()) {
        const auto both = pair.cast<py::tuple>();
        a.pairs.push_back({both[0].cast<std::uint16_t>(), both[1].cast<std::uint16_t>()});
    }
    // Not stored in the state, because identify trims its list to exactly this number and the
    // length of the list gives it back.
    a.identification.pairs_written = a.pairs.size();
    if (!s[3].is_none()) {
        a.identification.no_pairs = no_pairs_from(s[3].cast<py::tuple>());
    }
    // The cache slots are still null here, so the accessors make their objects on the first read
    // after unpickling.
    return a;
}

// An error instance's identity for comparisons: its rendering.
py::object error_key(const py::object& error) {
    // Python compares exceptions by identity unless told otherwise, so two checks of the same
    // refused request would differ. Comparing the text makes them equal, and None stays None so
    // that an answer without an error never matches one with a text.
    return error.is_none() ? py::object(py::none()) : py::object(py::str(error));
}

// The pair index of each Topology object alive, made on first use and
// dropped with its topology. Touched only with the GIL held.
const zx::PairIndex& pair_index(const py::object& self, const zx::Topology& topology) {
    // Keyed by address, which is sound only because an entry goes when its topology does: a later
    // Topology may be placed at the same address and would otherwise be given the old one's index.
    static std::unordered_map<const zx::Topology*, std::unique_ptr<zx::PairIndex>> indexes;
    if (const auto found = indexes.find(&topology); found != indexes.end()) {
        return *found->second;
    }
    // Built before the weak reference is made, so a constructor that throws leaves neither a
    // callback nor a map entry behind.
    auto index = std::make_unique<zx::PairIndex>(topology);
    // The callback captures the bare address and uses it only as a key. It never reads through it,
    // as the topology is going away by then. Capturing `self` instead would keep the topology
    // alive for good.
    const zx::Topology* key = &topology;
    // Kept alive until its topology goes, when it drops the index and itself.
    py::weakref(self, py::cpp_function([key](py::handle weakref) {
                    indexes.erase(key);
                    // Gives back the reference that release() below leaves without an owner.
                    // Without that release the weak reference would die at the end of the
                    // statement and its callback would never run.
                    weakref.dec_ref();
                }))
        .release();
    // The map holds the index through a pointer, so the reference returned stays good when other
    // topologies are added, until this topology's own entry is erased.
    return *indexes.emplace(key, std::move(index)).first->second;
}

}  // namespace

// Topology has to be bound before this runs, because `check` and `identify` are attached to its
// class at the end. The other classes here are plain values with a repr, comparison and pickling
// built from the functions above.
void register_check(py::module_& m) {
    m.attr("PlanRow") = register_enum<zx::PlanRow>(
        "PlanRow", "Which row of a plan.",
        {{"Sender", zx::PlanRow::Sender, "The sending tile's row."},
         {"Receiver", zx::PlanRow::Receiver, "The receiving tile's row."}});

    m.attr("Malformation") = register_enum<zx::Malformation>(
        "Malformation", "Why no plan holds a word where it stands.",
        {{"FixedWord", zx::Malformation::FixedWord,
          "Not the word every plan holds there (opening, closing, lead, fixed xpic)."},
         {"Format", zx::Malformation::Format,
          "Not of the format its place needs, e.g. a delay where the send must be."},
         {"NotZero", zx::Malformation::NotZero, "After the row's closing word every word is 0."},
         {"FixedOperand", zx::Malformation::FixedOperand,
          "An operand every plan holds at one value differs: a base word, b, the xpic's c."},
         {"Direction", zx::Malformation::Direction,
          "A send's direction no route gives, or a send-off's other than its send's."},
         {"ShortPacket", zx::Malformation::ShortPacket,
          "A send-off after a send of fewer than 64 words."},
         {"CountRange", zx::Malformation::CountRange,
          "The send words carry more words than a plan does."},
         {"TrailingDelay", zx::Malformation::TrailingDelay,
          "A trailing delay missing, where none fits, or not 4 - start delay - count."},
         {"ScheduleCount", zx::Malformation::ScheduleCount,
          "A receiver schedule word that does not match the count the sends give."},
         {"ReceiverPhase", zx::Malformation::ReceiverPhase,
          "The receiver phase the schedule gives is no receiver's."},
         {"SchedulePhase", zx::Malformation::SchedulePhase,
          "A schedule word that does not match the phase an earlier one gives."}});

    // Equality is the C++ operator. Since pybind11 sets __hash__ to None on a class that defines
    // only __eq__, instances cannot be dict keys or set members; the same holds for the other
    // classes bound here.
    py::class_<zx::WordDifference>(m, "WordDifference",
                                   "Where rows part from a plan: the word found, the plan's word "
                                   "there and the\nrole the planner gives it.")
        .def_readonly("row", &zx::WordDifference::row, "PlanRow.")
        .def_readonly("index", &zx::WordDifference::index, "The word's index in its row.")
        .def_readonly("found", &zx::WordDifference::found, "The word of the rows checked.")
        .def_readonly("expected", &zx::WordDifference::expected,
                      "The word the plan holds there (0 past the row's end).")
        .def_readonly("role", &zx::WordDifference::role,
                      "The WordRole of the plan's word, as `plan --explain` gives it.")
        .def(py::self == py::self)
        .def("__repr__", &difference_repr)
        .def(py::pickle(&difference_state, &difference_from));

    // Binds CheckAnswer and not the library's zx::PlanCheck, so that the refusal is carried as a
    // ready Python exception object.
    py::class_<CheckAnswer>(m, "PlanCheck",
                            "Rows held against the plan of a request (Topology.check).")
        .def_property_readonly(
            "matches", [](const CheckAnswer& a) { return a.error.is_none() && !a.difference; },
            "The rows are exactly the request's plan.")
        .def_readonly("difference", &CheckAnswer::difference,
                      "The first WordDifference, sender row first; None when they match or "
                      "when refused.")
        .def_readonly("error", &CheckAnswer::error,
                      "The planner's refusal of the request as an ExchangeError (not raised): "
                      "no rows\nare right for it. None otherwise.")
        .def(
            "__eq__",
            [](const CheckAnswer& a, const CheckAnswer& b) {
                // The errors are compared through error_key, by Python's == on two strings or
                // None, while the differences are compared in C++.
                return a.difference == b.difference && error_key(a.error).equal(error_key(b.error));
            },
            py::is_operator())
        .def("__repr__",
             [](const CheckAnswer& a) {
                 // The refusal is asked for first: without a plan to compare with, "matches=True"
                 // would be wrong even though there is no difference.
                 if (!a.error.is_none()) {
                     return "PlanCheck(error=" + py::cast<std::string>(py::str(a.error)) + ")";
                 }
                 // The explicit std::string gives both arms of the conditional the same type.
                 return a.difference
                            ? "PlanCheck(difference=" + difference_repr(*a.difference) + ")"
                            : std::string("PlanCheck(matches=True)");
             })
        .def(py::pickle(
            [](const CheckAnswer& a) {
                // The error goes into the state as the object it is, so pickling a refused answer
                // pickles the exception instance with it.
                return py::make_tuple(
                    a.difference ? py::object(difference_state(*a.difference)) : py::none(),
                    a.error);
            },
            [](const py::tuple& s) {
                CheckAnswer a;
                if (!s[0].is_none()) {
                    a.difference = difference_from(s[0].cast<py::tuple>());
                }
                a.error = s[1];
                return a;
            }));

    py::class_<zx::MalformedWord>(m, "MalformedWord",
                                  "A word that no plan holds where it stands, and why.")
        .def_readonly("row", &zx::MalformedWord::row, "PlanRow.")
        .def_readonly("index", &zx::MalformedWord::index, "The word's index in its row.")
        .def_readonly("word", &zx::MalformedWord::word, "The word.")
        .def_readonly("reason", &zx::MalformedWord::reason, "Malformation.")
        .def(py::self == py::self)
        .def("__repr__", &malformed_repr)
        .def(py::pickle(&malformed_state, &malformed_from));

    // `well_formed` is a member function in C++ but a property in Python, worked out at each read
    // and therefore absent from the pickled state.
    py::class_<zx::PlanReading>(
        m, "PlanReading",
        "What two rows say, each value read where the rows carry it (None where they\n"
        "cannot be read), and the first word no plan holds where it stands.")
        .def_readonly("count", &zx::PlanReading::count, "The words the send words carry.")
        .def_readonly("sender_delay", &zx::PlanReading::sender_delay,
                      "The start delay; -1: no start delay word.")
        .def_readonly("direction", &zx::PlanReading::direction, "The send words' direction.")
        .def_readonly("receiver_phase", &zx::PlanReading::receiver_phase,
                      "Twice the receiver's row, as the receiver schedule gives it.")
        .def_readonly("schedule", &zx::PlanReading::schedule, "The count's ReceiverSchedule.")
        .def_readonly("malformed", &zx::PlanReading::malformed,
                      "The first MalformedWord, sender row first; None: the rows are a plan.")
        .def_property_readonly("well_formed", &zx::PlanReading::well_formed,
                               "Some plan has these rows.")
        .def(py::self == py::self)
        .def("__repr__", &reading_repr)
        .def(py::pickle(&reading_state, &reading_from));

    // The class object is kept in a variable because its Reason enum is hung on it below, which
    // makes it NoPairs.Reason in Python.
    auto no_pairs =
        py::class_<zx::NoPairs>(m, "NoPairs",
                                "Why no pair of a topology has two rows as its plan, and for a "
                                "value no pair\nreaches, the values the pairs reach there (lowest "
                                "> highest: none).")
            .def_readonly("reason", &zx::NoPairs::reason, "NoPairs.Reason.")
            .def_readonly("lowest", &zx::NoPairs::lowest, "The lowest value the pairs reach.")
            .def_readonly("highest", &zx::NoPairs::highest, "The highest value the pairs reach.")
            .def(py::self == py::self)
            .def("__repr__", &no_pairs_repr)
            .def(py::pickle(&no_pairs_state, &no_pairs_from));
    // May follow the class it belongs to: `reason` is converted only when it is read. The dotted
    // name is what enum_text later shows in the repr.
    no_pairs.attr("Reason") = register_enum<zx::NoPairs::Reason>(
        "NoPairs.Reason", "Why no pair has the rows as its plan.",
        {{"NotAPlan", zx::NoPairs::Reason::NotAPlan,
          "The rows are malformed: PlanReading.malformed says where."},
         {"StartDelay", zx::NoPairs::Reason::StartDelay,
          "No pair has the rows' start delay; lowest..highest are the pairs' start delays."},
         {"Direction", zx::NoPairs::Reason::Direction,
          "No pair with it has their direction; lowest..highest are those pairs' directions."},
         {"ReceiverPhase", zx::NoPairs::Reason::ReceiverPhase,
          "No pair with both has their receiver phase; lowest..highest are those pairs' "
          "phases."}});

    // `pair_count` and `pairs` can differ in size: with 40 matching pairs and a limit of 16, the
    // count is 40 and the tuple has 16 entries.
    py::class_<IdentifyAnswer>(m, "Identification",
                               "Two rows without their request (Topology.identify): what they "
                               "say, and the pairs\nof logical tiles whose plan they are.")
        .def_property_readonly(
            "reading",
            [](const IdentifyAnswer& a) {
                // The cast copies the reading, so the Python object stays valid after the
                // Identification is gone, and later reads give the same object.
                return kept(a.reading, [&] { return py::cast(a.identification.reading); });
            },
            "The PlanReading of the rows.")
        .def_property_readonly(
            "pair_count", [](const IdentifyAnswer& a) { return a.identification.pair_count; },
            "How many pairs of the topology have the rows as their plan.")
        .def_property_readonly(
            "pairs",
            [](const IdentifyAnswer& a) {
                return kept(a.pairs_tuple, [&] { return py::object(pairs_tuple(a.pairs)); });
            },
            "The first of them, in sender-major order: (sender, receiver) tuples, at most the\n"
            "limit asked for.")
        .def_property_readonly(
            "no_pairs",
            [](const IdentifyAnswer& a) {
                return kept(a.no_pairs, [&] { return py::cast(a.identification.no_pairs); });
            },
            "NoPairs, why there are none; None when there are.")
        .def(
            "__eq__",
            [](const IdentifyAnswer& a, const IdentifyAnswer& b) {
                // The pairs take part, so identifying the same rows with two limits can give
                // unequal answers. The cached objects do not, so having read an accessor changes
                // nothing.
                return a.identification == b.identification && a.pairs == b.pairs;
            },
            py::is_operator())
        .def("__repr__",
             [](const IdentifyAnswer& a) {
                 const zx::Identification& i = a.identification;
                 std::string pairs = "(";
                 for (std::size_t n = 0; n < a.pairs.size(); ++n) {
                     pairs += (n == 0 ? "(" : ", (") + std::to_string(a.pairs[n].sender_logical) +
                              ", " + std::to_string(a.pairs[n].receiver_logical) + ")";
                 }
                 // Follows Python's own notation, in which a tuple of one needs a trailing comma:
                 // no pairs give "()", one gives "((3, 7),)" and two give "((3, 7), (4, 8))".
                 pairs += a.pairs.size() == 1 ? ",)" : ")";
                 return fields_text(
                     "Identification",
                     {{"reading", reading_repr(i.reading)},
                      {"pair_count", std::to_string(i.pair_count)},
                      {"pairs", pairs},
                      {"no_pairs", i.no_pairs ? no_pairs_repr(*i.no_pairs) : "None"}});
             })
        .def(py::pickle(&identify_state, &identify_from));

    auto topology = py::type::of<zx::Topology>();
    // Set on the class by hand, so what class_::def would add is spelled out: the name, is_method
    // for the bound self, and as sibling any earlier `check`, to which this one is then chained as
    // an overload.
    topology.attr("check") = py::cpp_function(
        [](const zx::Topology& t, Tile<"sender"> sender, Tile<"receiver"> receiver,
           Word<"count"> count, const zx::Plan& plan) {
            CheckAnswer answer;
            const zx::PlanCheck checked =
                t.check({sender.value, receiver.value, count.value}, plan);
            // The explanation is computed only on this path, as its sole use is the sentence for
            // the error's message. error_object makes the exception without raising it, so the
            // caller gets an answer either way.
            if (checked.refusal) {
                answer.error = error_object(
                    *checked.refusal,
                    tool::refusal_meaning(t.explain(sender.value, receiver.value, count.value)));
            }
            answer.difference = checked.difference;
            return answer;
        },
        py::name("check"), py::is_method(topology),
        py::sibling(py::getattr(topology, "check", py::none())), py::arg("sender"),
        py::arg("receiver"), py::arg("count"), py::arg("plan"),
        "The rows of `plan` against the plan of the request: the first word that differs,\n"
        "sender row first, with the word the plan holds there and its role; or the\n"
        "refusal, as point_to_point would raise it, in `error` (not raised).");
    topology.attr("identify") = py::cpp_function(
        [](const zx::Topology& t, const zx::Plan& plan, Word<"limit"> limit) {
            // The Python object that holds `t`, which pybind11 finds by its address.
            const py::object self = py::cast(&t, py::return_value_policy::reference);
            const zx::PairIndex& index = pair_index(self, t);
            IdentifyAnswer answer;
            // Gives identify room for `limit` pairs to write into. A limit of 0 leaves no room, so
            // only the count and the reading are of use.
            answer.pairs.resize(limit.value);
            answer.identification = index.identify(plan, answer.pairs);
            // Drops the unused room: with a limit of 16 and 3 pairs found, the 13 entries left at
            // their defaults would otherwise show up as pairs.
            answer.pairs.resize(answer.identification.pairs_written);
            return answer;
        },
        py::name("identify"), py::is_method(topology),
        py::sibling(py::getattr(topology, "identify", py::none())), py::arg("plan"),
        py::arg("limit") = 16,
        "What the rows of `plan` say without their request, and the pairs of logical tiles\n"
        "whose plan they are: how many, and the first `limit` in sender-major order. The\n"
        "index of the topology's pairs it reads is built the first time (about 30 ms and\n"
        "9 MB for the K410 layout) and kept with the topology.");
}

}  // namespace zarn_exchange::python
