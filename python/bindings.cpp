// The extension module zarn_exchange._zarn_exchange: the library's types,
// functions and errors as Python sees them. Every rule and constant comes
// from the library; this file only converts.
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "arguments.hpp"
#include "logging_bridge.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace py = pybind11;
namespace zx = zarn_exchange;
using zarn_exchange::python::Column;
using zarn_exchange::python::Tile;
using zarn_exchange::python::Word;

namespace {

// The exception classes, kept for the life of the process.
PyObject* exchange_error_type = nullptr;
// Null until the module initialiser sets it. It keeps the reference that PyErr_NewExceptionWithDoc
// returns, because the exception translator is a plain function without captures and reads the
// class from here.
PyObject* topology_error_type = nullptr;

// Thrown by the bindings, turned into ExchangeError / TopologyError.
struct Refused {
    zx::ExchangeError error;
};
// Kept apart from Refused because the translator picks the Python class by the C++ type it
// catches.
struct TableRefused {
    zx::TopologyError error;
};

// Maps the active alternative of the error's variant to the Python object that becomes `value`.
// The choice is made at compile time for each alternative, so each branch may use members that the
// other alternatives do not have.
py::object payload(const zx::ExchangeError& error) {
    return std::visit(
        [](const auto& value) -> py::object {
            using E = zx::ExchangeError;
            using Payload = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Payload, E::Tile>) {
                return py::int_(value.logical);
            } else if constexpr (std::is_same_v<Payload, E::Count>) {
                return py::int_(value.count);
            } else if constexpr (std::is_same_v<Payload, E::Address>) {
                return py::int_(value.address);
            } else if constexpr (std::is_same_v<Payload, E::Schedule>) {
                // Passes the length along, so the text does not have to end in a null character.
                return py::str(value.quantity.data(), value.quantity.size());
            } else if constexpr (std::is_same_v<Payload, E::PlanOffsetRange>) {
                return py::make_tuple(value.cycles, value.maximum);
            } else {
                // The alternatives without a payload end here. One added later with data would
                // also give None until it gets a branch of its own.
                return py::none();
            }
        },
        error.variant());
}

// An ExchangeError instance (not raised): str() is the library's rendering.
py::object error_object(const zx::ExchangeError& error) {
    // Calls the Python class with the rendered text, which makes str() work, and then sets the
    // attributes on the instance. It needs the GIL and the class set by the module initialiser.
    py::object instance = py::handle(exchange_error_type)(zx::to_string(error));
    // The same number that plan_many writes to its errors array and that indexes ERROR_NAMES, so a
    // refusal reads alike whether it is raised, explained or returned in a batch.
    instance.attr("index") = static_cast<int>(error.kind());
    instance.attr("name") = zx::kind_name(error.kind());
    instance.attr("value") = payload(error);
    return instance;
}

// Bridges the library's std::expected to exceptions. Refused is a C++ exception at this point; the
// translator registered in the module initialiser turns it into a Python ExchangeError once it
// leaves the bound function.
template <typename T>
T value_or_raise(std::expected<T, zx::ExchangeError> result) {
    if (!result) {
        throw Refused{result.error()};
    }
    return *result;
}

// For checks that yield no value. A bound lambda that calls it returns void, which Python sees as
// None.
void value_or_raise(std::expected<void, zx::ExchangeError> result) {
    if (!result) {
        throw Refused{result.error()};
    }
}

// A tuple rather than a list, so that the result can be hashed and so that Python code cannot take
// it for a way to edit the plan.
py::tuple row_tuple(const zx::Row& row) {
    py::tuple words(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        words[i] = py::int_(row[i]);
    }
    return words;
}

// Checks the number of words and that each fits 32 bits, but not that they form a plan the library
// would make. Both Plan's constructor and its unpickling come through here.
zx::Row row_from(py::handle words, std::string_view name) {
    const Column<std::uint32_t> column(words, name);
    if (column.values().size() != zx::ROW_WORDS) {
        throw py::value_error(std::string(name) + " must hold " + std::to_string(zx::ROW_WORDS) +
                              " words");
    }
    // The row has a fixed size, so the copy relies on the length check above.
    zx::Row row{};
    std::copy(column.values().begin(), column.values().end(), row.begin());
    return row;
}

// Gives text such as "(0x00000001, 0x00000000, ...)". The longest piece is ", 0x" and eight
// digits, 12 characters and the terminator, which fits the buffer of 16.
std::string row_text(const zx::Row& row) {
    std::string text = "(";
    for (std::size_t i = 0; i < row.size(); ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "%s0x%08x", i == 0 ? "" : ", ",
                      static_cast<unsigned>(row[i]));
        text += word;
    }
    return text + ")";
}

// Copies the values out, because the column's view may point into the caller's numpy array and
// ends with this function. The topology then owns its table, and later changes to the array do not
// reach it.
std::vector<std::uint16_t> table_from(py::handle table) {
    const Column<std::uint16_t> column(table, "table");
    return {column.values().begin(), column.values().end()};
}

// Stores the 18 words of a plan at `to`. The plans of a large batch are far
// more than the caches hold and are not read back soon: on x86-64, where
// `to` is 8-byte aligned (so is every plan after it: a plan is 72 bytes),
// they are written with non-temporal stores, which do not first read each
// cache line they fill; the caller fences once after all. Each pair of words
// is put together from two 4-byte loads, which the stores that wrote the
// rows can forward; an 8-byte load across two of them would wait for both to
// reach the cache.
template <bool Streamed>
void store_plan(std::uint32_t* to, const zx::Row& sender, const zx::Row& receiver) noexcept {
#if defined(__x86_64__)
    // Decided at compile time. On other processors both instantiations use the plain copies below.
    if constexpr (Streamed) {
        // Reads the two rows as one run of 18 words: 0 to 8 are the sender's, 9 to 17 the
        // receiver's. A row has an odd number of words, so one of the 8-byte stores spans both:
        // for i = 8 it joins sender[8] and receiver[0].
        const auto word = [&](std::size_t i) -> std::uint64_t {
            return i < zx::ROW_WORDS ? sender[i] : receiver[i - zx::ROW_WORDS];
        };
        for (std::size_t i = 0; i < 2 * zx::ROW_WORDS; i += 2) {
            // x86-64 is little-endian, so the word for the lower address goes in the low half.
            // Words 1 and 2 make 0x0000000200000001, which lies in memory as 1, then 2. The shift
            // binds tighter than the bitwise or.
            _mm_stream_si64(reinterpret_cast<long long*>(to + i),
                            static_cast<long long>(word(i) | word(i + 1) << 32));
        }
        return;
    }
#endif
    std::memcpy(to, sender.data(), sizeof(zx::Row));
    std::memcpy(to + zx::ROW_WORDS, receiver.data(), sizeof(zx::Row));
}

// The planner over arrays, without the GIL: row 0 of each plan the sender's
// words, row 1 the receiver's; zeros and the variant's index where refused.
template <bool Streamed>
void plan_into(const zx::Topology& topology, std::span<const std::uint16_t> senders,
               std::span<const std::uint16_t> receivers, std::span<const std::uint32_t> counts,
               std::uint32_t* plans, std::int8_t* errors) noexcept {
    // Two rows of nine words are 18, so plan 2 starts at word 36 of the output.
    constexpr std::size_t PLAN_WORDS = 2 * zx::ROW_WORDS;
    // A refused request must overwrite its slot: a new array is uninitialised, and one given by
    // the caller may still hold earlier plans.
    constexpr zx::Row ZEROS{};
    // Runs over the senders alone. The other two spans must have the same length, and the outputs
    // room for as many plans and codes; plan_many sees to both.
    for (std::size_t i = 0; i < senders.size(); ++i) {
        // A refusal is recorded for its own request and does not stop the batch.
        const auto plan = topology.point_to_point(senders[i], receivers[i], counts[i]);
        if (plan) {
            store_plan<Streamed>(plans + i * PLAN_WORDS, plan->sender, plan->receiver);
            // Kinds start at 0, so -1 cannot be mistaken for a refusal.
            errors[i] = -1;
        } else {
            store_plan<Streamed>(plans + i * PLAN_WORDS, ZEROS, ZEROS);
            errors[i] = static_cast<std::int8_t>(plan.error().kind());
        }
    }
#if defined(__x86_64__)
    if constexpr (Streamed) {
        // Non-temporal stores are weakly ordered. The fence makes them all visible before any
        // later store, so a thread that learns that the batch is done also sees its plans. One
        // fence after the loop covers the whole batch.
        _mm_sfence();
    }
#endif
}

// Works in a fixed order: convert and check the inputs, check the outputs, update logging, then
// plan without the GIL. An error in the first two steps is raised before anything is written, so
// the caller's arrays stay as they were.
py::tuple plan_many(const zx::Topology& topology, py::handle senders, py::handle receivers,
                    py::handle counts, py::handle out) {
    // The three columns live until the function returns. They own the converted values, or hold a
    // reference to the numpy array read in place, and so keep the spans valid while the GIL is
    // released.
    const Column<std::uint16_t> sender_column(senders, "senders");
    const Column<std::uint16_t> receiver_column(receivers, "receivers");
    const Column<std::uint32_t> count_column(counts, "counts");
    const std::size_t n = sender_column.values().size();
    // The planning loop takes its length from the senders, so a shorter column would be read past
    // its end.
    if (receiver_column.values().size() != n || count_column.values().size() != n) {
        throw py::value_error("senders, receivers and counts must have one length, not " +
                              std::to_string(n) + ", " +
                              std::to_string(receiver_column.values().size()) + " and " +
                              std::to_string(count_column.values().size()));
    }
    // Three forms are accepted: None asks for two new arrays, a single array receives the plans
    // and leaves the errors to a new one, and a tuple names both, either of which may be None.
    py::handle plans_given = out;
    py::handle errors_given = Py_None;
    if (py::isinstance<py::tuple>(out)) {
        const auto pair = py::reinterpret_borrow<py::tuple>(out);
        if (pair.size() != 2) {
            throw py::value_error("out must be the plans array or a tuple (plans, errors)");
        }
        // Borrowed handles: the tuple passed as `out` keeps both items alive during the call.
        plans_given = pair[0];
        errors_given = pair[1];
    }
    // Both outputs are checked before the first write, so an unfit errors array leaves the plans
    // array untouched too.
    auto plans = zarn_exchange::python::plans_out(plans_given, n);
    auto errors = zarn_exchange::python::errors_out(errors_given, n);
    // Has to come before the GIL is released, since it deals with Python's logging, and before the
    // planning, so that this batch already follows the logger's present level.
    zarn_exchange::python::follow_logging_level();
    {
        // No Python object may be created, released or called until this block ends; the planner
        // works on raw pointers and spans. The inner scope takes the GIL back before the result
        // tuple is built.
        const py::gil_scoped_release unlocked;
        std::uint32_t* const words = plans.mutable_data();
        // An array from the caller may be aligned to 4 bytes only, such as a view that starts at
        // element 1 of an 8-byte aligned uint32 buffer. Its address is 4 modulo 8, which selects
        // the plain copies.
        const auto plan = reinterpret_cast<std::uintptr_t>(words) % 8 == 0 ? plan_into<true>
                                                                           : plan_into<false>;
        plan(topology, sender_column.values(), receiver_column.values(), count_column.values(),
             words, errors.mutable_data());
    }
    // Arrays given in `out` come back as the same objects, now filled.
    return py::make_tuple(plans, errors);
}

// Gives text such as "CountSplit(send_words=3, send_off_words=0)". Callers name T explicitly,
// because it cannot be deduced from nested braces; it must be wide enough for all the fields, and
// signed where one can be negative.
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

}  // namespace

// The order of registration matters. The exception classes come first, since the translator and
// the nested Reason enum use them. Value types and enums come before the functions that return
// them, so that the signatures pybind11 writes into the docstrings show Python names instead of
// C++ ones.
PYBIND11_MODULE(_zarn_exchange, m) {
    m.doc() = "The C++ library zarn_exchange; import the package zarn_exchange instead.";
    m.attr("__version__") = ZARN_EXCHANGE_VERSION;

    // ---- Errors ----
    exchange_error_type = PyErr_NewExceptionWithDoc(
        "zarn_exchange.ExchangeError",
        "Refusal of a request by the library: one of its eight variants.\n\n"
        "index: the variant's index as declared (0 Tile, 1 DuplicateTile, 2 Count,\n"
        "    3 ReceiverSet, 4 Schedule, 5 PlanOffsetRange, 6 Address, 7 HostPacket).\n"
        "name: the variant's name, such as 'Count'.\n"
        "value: its payload: an int (Tile, Count, Address), a str (Schedule),\n"
        "    a tuple (cycles, maximum) (PlanOffsetRange), or None.\n"
        "str(error) is the library's rendering: Count(0), Schedule(\"sender delay\").",
        PyExc_ValueError, nullptr);
    // Derives from ValueError, as ExchangeError does, so `except ValueError` catches both kinds of
    // refusal as well as wrong lengths and shapes. Integers outside their C++ type raise
    // OverflowError, which is not a ValueError.
    topology_error_type = PyErr_NewExceptionWithDoc(
        "zarn_exchange.TopologyError",
        "Refusal of a table by Topology.from_table: the first entry that breaks a rule.\n\n"
        "reason: TopologyError.Reason.BeyondReach (the physical tile is beyond the\n"
        "    exchange's reach) or TopologyError.Reason.Repeated (an earlier entry\n"
        "    gives the same physical tile).\n"
        "index: the entry, that is the logical tile it places.\n"
        "physical: the entry's value.\n"
        "first_index: for Repeated the earlier entry, else index.",
        PyExc_ValueError, nullptr);
    // A null result leaves Python's own error pending, and the throw makes the import fail with
    // it.
    if (exchange_error_type == nullptr || topology_error_type == nullptr) {
        throw py::error_already_set();
    }
    // The module attribute takes a reference of its own, so deleting it from Python does not
    // invalidate the static pointer.
    m.attr("ExchangeError") = py::handle(exchange_error_type);
    m.attr("TopologyError") = py::handle(topology_error_type);
    // The size is the number of variants listed in ExchangeError's docstring. A variant added to
    // the library needs this number and that text changed together.
    py::tuple names(8);
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = zx::kind_name(static_cast<zx::ExchangeError::Kind>(i));
    }
    m.attr("ERROR_NAMES") = names;

    // Called by pybind11 with the GIL held when a C++ exception leaves a bound function. An
    // exception of any other type passes out of the try block uncaught, which is how pybind11
    // moves on to the next translator.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                // Rethrowing is how the type inside an exception_ptr is found.
                std::rethrow_exception(thrown);
            }
        } catch (const Refused& refused) {
            const py::object instance = error_object(refused.error);
            // Raises the finished instance, so index, name and value are there when Python catches
            // it.
            PyErr_SetObject(exchange_error_type, instance.ptr());
        } catch (const TableRefused& refused) {
            const py::object instance =
                py::handle(topology_error_type)(zx::to_string(refused.error));
            // Needs the Reason enum to be registered. That happens just below, during import, and
            // so before any table can be refused.
            instance.attr("reason") = py::cast(refused.error.reason);
            instance.attr("index") = refused.error.index;
            instance.attr("physical") = refused.error.physical;
            instance.attr("first_index") = refused.error.first_index;
            PyErr_SetObject(topology_error_type, instance.ptr());
        }
    });

    // The exception class serves as the enum's scope, which gives Python the name
    // TopologyError.Reason.
    py::enum_<zx::TopologyError::Reason>(py::handle(topology_error_type), "Reason",
                                         "Why a table was refused.")
        .value("BeyondReach", zx::TopologyError::Reason::BeyondReach,
               "The physical tile is not within the exchange's reach.")
        .value("Repeated", zx::TopologyError::Reason::Repeated,
               "An earlier entry gives the same physical tile.");

    // ---- Constants ----
    m.attr("K410_TILES") = zx::K410_TILES;
    // The constants are copied into the module at import, so assigning to one from Python does not
    // change the limit the library applies.
    m.attr("K410_ROWS") = zx::K410_ROWS;
    m.attr("TILES_PER_ROW") = zx::TILES_PER_ROW;
    m.attr("EXCHANGE_TILES") = zx::EXCHANGE_TILES;
    m.attr("ROW_WORDS") = zx::ROW_WORDS;
    m.attr("MIN_COUNT") = zx::MIN_COUNT;
    m.attr("MAX_COUNT") = zx::MAX_COUNT;
    m.attr("OPENING_WORD") = zx::OPENING_WORD;
    m.attr("CLOSING_WORD") = zx::CLOSING_WORD;

    // ---- Plans ----
    py::class_<zx::Plan>(
        m, "Plan",
        "A point-to-point plan: the programs of the sending and the receiving tile,\n"
        "nine 32-bit words each, zeros after the last word written.")
        .def(py::init([](py::handle sender, py::handle receiver) {
                 return zx::Plan{row_from(sender, "sender"), row_from(receiver, "receiver")};
             }),
             py::arg("sender"), py::arg("receiver"), "A plan from its two rows of nine words.")
        .def_property_readonly(
            "sender", [](const zx::Plan& plan) { return row_tuple(plan.sender); },
            "The sending tile's nine words (3 to 5 of them, then zeros).")
        .def_property_readonly(
            "receiver", [](const zx::Plan& plan) { return row_tuple(plan.receiver); },
            "The receiving tile's nine words (always 7 of them, then zeros).")
        .def(py::self == py::self)
        .def("__hash__",
             [](const zx::Plan& plan) {
                 // Needed beside the equality above: pybind11 makes a class with __eq__ and no
                 // __hash__ unhashable. Both rows go into the hash, so plans with the same words
                 // find each other in sets and dicts.
                 return py::hash(py::make_tuple(row_tuple(plan.sender), row_tuple(plan.receiver)));
             })
        .def("__repr__",
             [](const zx::Plan& plan) {
                 return "Plan(sender=" + row_text(plan.sender) +
                        ", receiver=" + row_text(plan.receiver) + ")";
             })
        .def(py::pickle(
            [](const zx::Plan& plan) {
                // The state is the two rows as plain ints, sender first. Changing the order or the
                // form would break plans that are already pickled.
                return py::make_tuple(row_tuple(plan.sender), row_tuple(plan.receiver));
            },
            [](const py::tuple& state) {
                // Goes through the constructor's checks, so a state whose rows have the wrong
                // length or words beyond 32 bits raises instead of making a damaged plan.
                return zx::Plan{row_from(state[0], "sender"), row_from(state[1], "receiver")};
            }));

    // No constructor is bound, so Python code cannot make a Timing by calling the class. The
    // documented ranges fit together: a mux time of 112 gives a sender delay of 111 - 112 = -1, no
    // start delay word, and -78 gives 189.
    py::class_<zx::Timing>(m, "Timing",
                           "The route of a pair of physical tiles and the delays it sets.")
        .def_readonly("displacement", &zx::Timing::displacement,
                      "Signed displacement: never 0, -47..47 on the K410 layout.")
        .def_readonly("direction", &zx::Timing::direction,
                      "Direction code: 1 (positive) or 2 (negative).")
        .def_readonly("mux_time", &zx::Timing::mux_time, "Mux time: -78..112 on the K410 layout.")
        .def_readonly("sender_delay", &zx::Timing::sender_delay,
                      "Start delay of the sender (111 - mux_time); -1 means no start delay word.")
        .def_readonly("receiver_phase", &zx::Timing::receiver_phase, "Twice the receiver's row.")
        .def(py::self == py::self)
        .def("__repr__", [](const zx::Timing& t) {
            // The fields are printed as long long, since displacement, mux_time and sender_delay
            // can be negative.
            return fields_text<long long>("Timing", {{"displacement", t.displacement},
                                                     {"direction", t.direction},
                                                     {"mux_time", t.mux_time},
                                                     {"sender_delay", t.sender_delay},
                                                     {"receiver_phase", t.receiver_phase}});
        });

    // Has equality but no __hash__, so pybind11 leaves it unhashable: it cannot be a dict key or a
    // set member. The same holds for Timing, CountSplit, Topology and DecodedWord.
    py::class_<zx::PlacedTile>(m, "PlacedTile", "A logical tile and where it sits.")
        .def_readonly("logical", &zx::PlacedTile::logical, "The logical tile.")
        .def_readonly("physical", &zx::PlacedTile::physical, "Its physical tile.")
        .def_readonly("row", &zx::PlacedTile::row, "The physical tile's row.")
        .def_readonly("position", &zx::PlacedTile::position,
                      "The physical tile's position in its row (0..63).")
        .def(py::self == py::self)
        .def("__repr__", [](const zx::PlacedTile& t) {
            return fields_text<unsigned>("PlacedTile", {{"logical", t.logical},
                                                        {"physical", t.physical},
                                                        {"row", t.row},
                                                        {"position", t.position}});
        });

    py::class_<zx::CountSplit>(m, "CountSplit",
                               "How a count splits between the send word and the send-off word.")
        .def_readonly("send_words", &zx::CountSplit::send_words,
                      "Words of the send word (the first packet).")
        .def_readonly("send_off_words", &zx::CountSplit::send_off_words,
                      "Words of the send-off word (0: none is written).")
        .def(py::self == py::self)
        .def("__repr__", [](const zx::CountSplit& s) {
            // Printed as unsigned, since neither part of a count can be negative.
            return fields_text<unsigned>(
                "CountSplit", {{"send_words", s.send_words}, {"send_off_words", s.send_off_words}});
        });

    // The three values cover every valid count without overlap: 51 takes UpTo51, 52 Exactly52 and
    // 53 From53.
    py::enum_<zx::ReceiverSchedule>(m, "ReceiverSchedule", "The receiver schedule a count takes.")
        .value("UpTo51", zx::ReceiverSchedule::UpTo51, "1 to 51 words.")
        .value("Exactly52", zx::ReceiverSchedule::Exactly52, "Exactly 52 words.")
        .value("From53", zx::ReceiverSchedule::From53, "53 words and more.");

    // Has to be registered for sender_roles and receiver_roles below to work, since each of their
    // elements is cast to this enum.
    py::enum_<zx::WordRole>(m, "WordRole", "What a word of a row is for.")
        .value("Unused", zx::WordRole::Unused, "Zero fill after the closing word.")
        .value("Opening", zx::WordRole::Opening, "OPENING_WORD.")
        .value("Closing", zx::WordRole::Closing, "CLOSING_WORD.")
        .value("StartDelay", zx::WordRole::StartDelay, "Sender: delay word of the start delay.")
        .value("FirstPacket", zx::WordRole::FirstPacket, "Sender: the send word.")
        .value("Continuation", zx::WordRole::Continuation, "Sender: the send-off word.")
        .value("TrailingDelay", zx::WordRole::TrailingDelay,
               "Sender: delay word of the trailing delay.")
        .value("ReceiverLead", zx::WordRole::ReceiverLead, "Receiver word 0.")
        .value("ReceiverFixed", zx::WordRole::ReceiverFixed,
               "Receiver word 2, the same for every transfer.")
        .value("Schedule", zx::WordRole::Schedule,
               "Receiver words 3 to 5: the receiver schedule's.");

    // Fields that the planner did not reach are None, so a refusal shows how far the request got:
    // one with an unknown receiver still has its sender. `plan` and `error` are two views of one
    // std::expected, so exactly one of them is None.
    py::class_<zx::PlanExplanation>(
        m, "PlanExplanation",
        "Everything a plan is made of, for one request, from the planner's own checks and rules:\n"
        "what was found before a refusal, and with a plan how its rows were laid out.")
        .def_readonly("sender_logical", &zx::PlanExplanation::sender_logical,
                      "The request's sender.")
        .def_readonly("receiver_logical", &zx::PlanExplanation::receiver_logical,
                      "The request's receiver.")
        .def_readonly("count", &zx::PlanExplanation::count, "The request's count.")
        .def_readonly("topology_tiles", &zx::PlanExplanation::topology_tiles,
                      "The number of logical tiles of the topology.")
        .def_readonly("sender", &zx::PlanExplanation::sender,
                      "PlacedTile, once looked up; else None.")
        .def_readonly("receiver", &zx::PlanExplanation::receiver,
                      "PlacedTile, once looked up; else None.")
        .def_readonly(
            "timing", &zx::PlanExplanation::timing,
            "Timing, known with both tiles (also when the start delay does not fit); else None.")
        .def_readonly("split", &zx::PlanExplanation::split, "CountSplit with a plan; else None.")
        .def_readonly("trailing_delay", &zx::PlanExplanation::trailing_delay,
                      "The trailing delay with a plan (no delay word when negative); else None.")
        .def_readonly("schedule", &zx::PlanExplanation::schedule,
                      "ReceiverSchedule with a plan; else None.")
        .def_property_readonly(
            "sender_roles",
            [](const zx::PlanExplanation& e) { return py::tuple(py::cast(e.sender_roles)); },
            "The WordRole of each sender word (all Unused without a plan).")
        .def_property_readonly(
            "receiver_roles",
            [](const zx::PlanExplanation& e) { return py::tuple(py::cast(e.receiver_roles)); },
            "The WordRole of each receiver word (all Unused without a plan).")
        .def_property_readonly(
            "plan",
            [](const zx::PlanExplanation& e) -> py::object {
                // Copies the plan into a Python object of its own, which may outlive the
                // explanation.
                return e.plan ? py::cast(*e.plan) : py::none();
            },
            "The Plan, or None when refused.")
        .def_property_readonly(
            "error",
            [](const zx::PlanExplanation& e) -> py::object {
                // error() may be read only when there is no plan, hence the test first. Each
                // access builds a new exception instance, so two reads give equal text but not the
                // same object.
                return e.plan ? py::none() : error_object(e.plan.error());
            },
            "The refusal as an ExchangeError (not raised), or None with a plan.")
        .def_property_readonly(
            "sender_not_found", &zx::PlanExplanation::sender_not_found,
            "The refusal was a Tile error for the sender (else, for the receiver).");

    // ---- Topology ----
    py::class_<zx::Topology>(m, "Topology",
                             "A logical-to-physical table of tiles, and the planner over it.\n\n"
                             "Only read once made, so threads may share one.")
        .def(py::init([](py::handle table) { return zx::Topology(table_from(table)); }),
             py::arg("table"),
             "A table given directly: entry i is the physical tile of logical tile i (0..65535).\n"
             "Entries are used as given, none is checked; Topology.from_table checks them.")
        .def_static(
            "from_table",
            [](py::handle table) {
                // Two checks follow each other. An entry such as 70000 does not fit 16 bits and
                // raises OverflowError in table_from; one that fits but is EXCHANGE_TILES or more
                // gets to the library and raises TopologyError.
                auto made = zx::Topology::from_table(table_from(table));
                if (!made) {
                    throw TableRefused{made.error()};
                }
                // The topology sits inside the expected, so without the move the return would copy
                // the whole table.
                return std::move(*made);
            },
            py::arg("table"),
            "A table checked to give only sound plans: every entry within the exchange's reach\n"
            "(0 to EXCHANGE_TILES - 1) and no physical tile given twice. Raises TopologyError\n"
            "naming the first entry that breaks a rule.")
        .def_static("k410", &zx::Topology::k410,
                    "The K410 layout: 1472 tiles numbered by k410_logical_to_physical.")
        .def("__len__", &zx::Topology::size, "The number of logical tiles.")
        .def_property_readonly(
            "logical_to_physical",
            [](const zx::Topology& t) {
                const auto table = t.logical_to_physical();
                // With no base object given, numpy copies the data. Python code may then edit the
                // array without changing a topology that other threads may be reading.
                return py::array_t<std::uint16_t>(static_cast<py::ssize_t>(table.size()),
                                                  table.data());
            },
            "A copy of the table, as a numpy uint16 array.")
        .def(
            "physical",
            [](const zx::Topology& t, Tile logical) {
                // The argument has already been checked against 16 bits. On a topology of 4 tiles,
                // 4 raises ExchangeError Tile here, while 65536 raises OverflowError before this
                // lambda runs.
                return value_or_raise(t.physical(logical.value));
            },
            py::arg("logical"),
            "The physical tile of a logical tile; ExchangeError Tile past the table's end.")
        .def(
            "logical",
            [](const zx::Topology& t, Tile physical) { return t.logical(physical.value); },
            py::arg("physical"),
            "The logical tile placed on a physical tile (the first, where several are); None where none is.")
        .def(
            "point_to_point",
            [](const zx::Topology& t, Tile sender, Tile receiver, Word count) {
                // Comes before the library call, so that diagnostics of this very request follow
                // the logger's present level.
                zarn_exchange::python::follow_logging_level();
                return value_or_raise(t.point_to_point(sender.value, receiver.value, count.value));
            },
            py::arg("sender"), py::arg("receiver"), py::arg("count"),
            "Plans a transfer of `count` words from logical tile `sender` to `receiver`.\n\n"
            "Raises ExchangeError for the first check that fails, in this order: Count (outside\n"
            "1..4148), DuplicateTile (the same tile), Tile (the sender, then the receiver, not\n"
            "in the topology), Schedule(\"sender delay\") (start delay outside -1..524287).")
        .def(
            "explain",
            [](const zx::Topology& t, Tile sender, Tile receiver, Word count) {
                // An explanation counts as a planning call for the logging level, just as
                // point_to_point does.
                zarn_exchange::python::follow_logging_level();
                // A refusal stays inside the result, so value_or_raise is not used. The exceptions
                // still possible come from the arguments' types and ranges.
                return t.explain(sender.value, receiver.value, count.value);
            },
            py::arg("sender"), py::arg("receiver"), py::arg("count"),
            "The same request as point_to_point, with everything its plan is made of, as a\n"
            "PlanExplanation; a refusal is in its `error`, not raised.")
        .def(
            "plan_many", &plan_many, py::arg("senders"), py::arg("receivers"), py::arg("counts"),
            py::arg("out") = py::none(),
            "Plans N requests at once: plans, errors = topology.plan_many(senders, receivers, counts).\n\n"
            "senders, receivers, counts: array-likes of one length N (numpy arrays of any integer\n"
            "type, or sequences of ints); every value is checked against its C++ type (tiles\n"
            "0..65535, counts 0..4294967295) before anything is planned: OverflowError otherwise.\n"
            "plans: uint32 array of shape (N, 2, 9), row 0 the sender's words, row 1 the\n"
            "receiver's; zeros where refused. errors: int8 array of shape (N,), -1 where planned,\n"
            "else the refusal's ExchangeError index (ERROR_NAMES names them).\n"
            "out: the plans array to fill instead of a new one, or a tuple (plans, errors) with\n"
            "either None; refused (TypeError, ValueError) when its dtype, shape or layout differ.\n"
            "Releases the GIL while it plans; gives request by request what point_to_point gives.")
        .def(py::self == py::self)
        .def("__repr__",
             [](const zx::Topology& t) {
                 // For the K410 layout this reads "<Topology of 1472 tiles>".
                 return "<Topology of " + std::to_string(t.size()) + " tiles>";
             })
        .def(py::pickle(
            [](const zx::Topology& t) {
                // The table alone is the state. It is restored through the plain constructor and
                // not from_table, so a topology whose entries from_table would refuse also
                // survives pickling.
                const auto table = t.logical_to_physical();
                return py::make_tuple(py::array_t<std::uint16_t>(
                    static_cast<py::ssize_t>(table.size()), table.data()));
            },
            [](const py::tuple& state) { return zx::Topology(table_from(state[0])); }));

    // ---- Free functions ----
    m.def(
        "k410_logical_to_physical",
        [](Tile logical) { return zx::k410_logical_to_physical(logical.value); },
        py::arg("logical"),
        "The physical tile of a logical tile on the K410 layout; defined for 0..65535.");
    // The caster lets through any 32-bit count, so 0 and 4149 reach the library and raise
    // ExchangeError Count, while -1 and 2**32 raise OverflowError beforehand.
    m.def(
        "validate_count", [](Word count) { value_or_raise(zx::validate_count(count.value)); },
        py::arg("count"),
        "Returns None for a count of 1 to 4148; raises ExchangeError Count otherwise.");
    // Two limits apply: a value beyond 32 bits raises OverflowError in the caster, while one
    // beyond the field is cut down silently. 524288 is 2**19, so it gives the same word as 0.
    m.def(
        "delay", [](Word cycles) { return zx::delay(cycles.value); }, py::arg("cycles"),
        "The delay word: bits beyond the 19-bit field are dropped.");
    m.def(
        "delay_pic",
        [](Word a, Word b, Word c) { return zx::delay_pic(a.value, b.value, c.value); },
        py::arg("a"), py::arg("b"), py::arg("c"),
        "The delay-pic word: bits beyond each field are dropped.");
    m.def(
        "delay_xpic",
        [](Word a, Word b, Word c) { return zx::delay_xpic(a.value, b.value, c.value); },
        py::arg("a"), py::arg("b"), py::arg("c"),
        "The delay-xpic word: bits beyond each field are dropped.");
    // Unlike encode_send below, this does not refuse an operand that is too large for its field,
    // so a caller who needs the check has to make it first.
    m.def(
        "send_off",
        [](Word count_minus_one, Word direction, Word base_word) {
            return zx::send_off(count_minus_one.value, direction.value, base_word.value);
        },
        py::arg("count_minus_one"), py::arg("direction"), py::arg("base_word"),
        "The send-off word: bits beyond each field are dropped.");
    m.def(
        "encode_send",
        [](Word count_minus_one, Word direction, Word base_word) {
            // The library reports an operand that does not fit, and that becomes ExchangeError: a
            // count_minus_one of 63 is accepted, 64 is refused.
            return value_or_raise(
                zx::encode_send(count_minus_one.value, direction.value, base_word.value));
        },
        py::arg("count_minus_one"), py::arg("direction"), py::arg("base_word"),
        "The send word; raises ExchangeError Schedule(\"send instruction operand\") when an\n"
        "operand does not fit its field (count_minus_one 0..63, direction 0..7, base_word 0..262143).");
    // This and the next two functions take physical tiles and no topology. Their arguments are
    // Word and not Tile, so any value up to 4294967295 is passed on to the library.
    m.def(
        "route_displacement",
        [](Word source, Word destination) {
            return zx::route_displacement(source.value, destination.value);
        },
        py::arg("source"), py::arg("destination"),
        "The signed displacement between two physical tiles; never 0.");
    // Follows the sign of route_displacement for the same pair. That displacement is never 0, so
    // the two codes cover every case.
    m.def(
        "direction",
        [](Word source, Word destination) {
            return zx::direction(source.value, destination.value);
        },
        py::arg("source"), py::arg("destination"),
        "The direction code between two physical tiles: 1 for a positive displacement, else 2.");
    m.def(
        "time_to_mux",
        [](Word source, Word destination) {
            // For a pair of tiles in a topology, explain gives the same kind of value as
            // timing.mux_time, together with the start delay derived from it.
            return zx::time_to_mux(source.value, destination.value);
        },
        py::arg("source"), py::arg("destination"), "The mux time between two physical tiles.");

    py::class_<zx::DecodedWord>(m, "DecodedWord",
                                "A word and what it reads as: its format and operands.")
        .def_readonly("word", &zx::DecodedWord::word, "The word.")
        .def_property_readonly(
            "format",
            [](const zx::DecodedWord& d) { return std::string(zx::format_name(d.format)); },
            "The format's name: opening, closing, delay, delay_pic, delay_xpic, send, send_off or data.")
        .def_property_readonly(
            "fields",
            [](const zx::DecodedWord& d) {
                // Built anew on each access, so changing the returned dict does not change the
                // decoded word.
                py::dict fields;
                // The layout pointer is null for a format without operands; the dict then stays
                // empty.
                if (const zx::WordLayout* layout = zx::word_layout(d.format)) {
                    for (std::size_t i = 0; i < layout->operand_count; ++i) {
                        const zx::OperandLayout& operand = layout->operands[i];
                        // The layout names both the operand and the DecodedWord member that holds
                        // it, so the dict follows the library's own description and no format is
                        // spelled out here. Python dicts keep insertion order, which preserves the
                        // encoder's order.
                        fields[py::str(operand.name.data(), operand.name.size())] =
                            d.*(operand.member);
                    }
                }
                return fields;
            },
            "The operands, by name in the encoder's order (empty for opening, closing and data).")
        .def(py::self == py::self)
        .def(
            "__str__",
            [](const zx::DecodedWord& d) { return std::string(zx::format_decoded_word(d).view()); })
        .def("__repr__", [](const zx::DecodedWord& d) {
            // The same text as str(), in angle brackets because it is not an expression that
            // rebuilds the object.
            return "<DecodedWord " + std::string(zx::format_decoded_word(d).view()) + ">";
        });
    m.def(
        "decode_word", [](Word word) { return zx::decode_word(word.value); }, py::arg("word"),
        "The format and operands of any 32-bit word.");

    // ---- Logging ----
    zarn_exchange::python::init_logging_bridge();
    // Of the functions bound above, point_to_point, explain and plan_many bring the sink in line
    // with the logger. After a change of the logger's level, the answer here follows at the next
    // such call.
    m.def("_logging_sink_installed", &zarn_exchange::python::logging_sink_installed,
          "Whether the library's diagnostics sink is installed now (it is while the logger\n"
          "'zarn_exchange' was enabled for DEBUG at the last planning call).");
}
