// Topology: the table of tiles and the planner over it.
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "bindings.hpp"
#include "logging_bridge.hpp"
#include "render/refusal.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange::python {
namespace {

namespace zx = zarn_exchange;

// Copies the values out of the Python object into a vector the Topology can own, so nothing refers
// to the caller's table after the return. The constructor, from_table and unpickling all read
// their tables here, so they accept the same inputs.
std::vector<std::uint16_t> table_from(py::handle table) {
    const Column<std::uint16_t> column(table, "table");
    return {column.values().begin(), column.values().end()};
}

}  // namespace

// The docstrings put together from doc_range are temporaries whose c_str() lives only to the end
// of the statement; that is enough, since pybind11 copies the text of a function's docstring when
// it is defined.
void register_topology(py::module_& m) {
    // ---- Topology ----
    py::class_<zx::Topology>(m, "Topology",
                             "A logical-to-physical table of tiles, and the planner over it.\n\n"
                             "Only read once made, so threads may share one.")
        .def(py::init([](py::handle table) { return zx::Topology(table_from(table)); }),
             py::arg("table"),
             ("A table given directly: entry i is the physical tile of logical tile i (" +
              doc_range(0, std::numeric_limits<std::uint16_t>::max()) +
              ").\nEntries are used as given, none is checked; Topology.from_table checks them.")
                 .c_str())
        .def_static(
            "from_table",
            [](py::handle table) {
                // The reading of the table comes first and can raise on its own; only a table of
                // 16-bit values reaches the check of the exchange's reach and of repeated tiles.
                auto made = zx::Topology::from_table(table_from(table));
                if (!made) {
                    // A refusal leaves as an exception carrying the library's error, so Python
                    // code never holds a Topology that failed the check.
                    throw TableRefused{made.error()};
                }
                // The move is spelled out because *made is not a local variable's name: a plain
                // return of it would copy the Topology.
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
                // With no base object given, array_t copies the data. Writing to the array
                // therefore leaves the Topology as it was, and the array may outlive it.
                return py::array_t<std::uint16_t>(static_cast<py::ssize_t>(table.size()),
                                                  table.data());
            },
            "A copy of the table, as a numpy uint16 array.")
        .def(
            "physical",
            [](const zx::Topology& t, Tile<"logical"> logical) {
                // The message comes from a callable, so the text is described by the tile asked
                // for and the size of the table, not by the error, which the callable ignores.
                return value_or_raise(t.physical(logical.value), [&](const ExchangeError&) {
                    return tool::missing_tile("logical tile", logical.value, t.size());
                });
            },
            py::arg("logical"),
            "The physical tile of a logical tile; ExchangeError Tile past the table's end.")
        .def(
            "logical",
            [](const zx::Topology& t, Tile<"physical"> physical) {
                // Handed on without value_or_raise: a physical tile that nothing is placed on is
                // an ordinary answer here, None, where physical raises.
                return t.logical(physical.value);
            },
            py::arg("physical"),
            "The logical tile placed on a physical tile (the first, where several are); None where none is.")
        .def(
            "point_to_point",
            [](const zx::Topology& t, Tile<"sender"> sender, Tile<"receiver"> receiver,
               Word<"count"> count) {
                // Has to come before the planning: a level changed since the last call takes
                // effect only here, so a sink installed now already records this plan. It needs
                // the GIL, which a bound function holds unless told otherwise. If the logger's
                // isEnabledFor raises, that error leaves from here and nothing is planned.
                zarn_exchange::python::follow_logging_level();
                return value_or_raise(t.point_to_point(sender.value, receiver.value, count.value),
                                      [&](const ExchangeError&) {
                                          // Only a refusal is explained again: it offers no event.
                                          return tool::refusal_meaning(
                                              t.explain(sender.value, receiver.value, count.value));
                                      });
            },
            py::arg("sender"), py::arg("receiver"), py::arg("count"),
            ("Plans a transfer of `count` words from logical tile `sender` to `receiver`.\n\n"
             "Raises ExchangeError for the first check that fails, in this order: Count (outside\n" +
             doc_range(zx::MIN_COUNT, zx::MAX_COUNT) +
             "), DuplicateTile (the same tile), Tile (the sender, then the receiver, not\n"
             "in the topology), Schedule(\"sender delay\") (start delay outside " +
             doc_range(zx::MIN_SENDER_DELAY, zx::MAX_SENDER_DELAY) + ").")
                .c_str())
        .def(
            "explain",
            [](const zx::Topology& t, Tile<"sender"> sender, Tile<"receiver"> receiver,
               Word<"count"> count) {
                // Explaining plans too, so it asks for the level as point_to_point does.
                zarn_exchange::python::follow_logging_level();
                return t.explain(sender.value, receiver.value, count.value);
            },
            py::arg("sender"), py::arg("receiver"), py::arg("count"),
            "The same request as point_to_point, with everything its plan is made of, as a\n"
            "PlanExplanation; a refusal is in its `error`, not raised.")
        .def(
            "_noop",
            [](const zx::Topology& /*t*/, std::uint16_t /*sender*/, std::uint16_t /*receiver*/,
               std::uint32_t /*count*/) {},
            py::arg("sender"), py::arg("receiver"), py::arg("count"),
            "Does nothing: point_to_point's call as pybind11 alone makes it (the same\n"
            "arguments by pybind11's own conversions, no result), the yardstick of the\n"
            "benchmark that measures what point_to_point adds.")
        .def(py::self == py::self)
        .def("__repr__",
             [](const zx::Topology& t) {
                 return "<Topology of " + std::to_string(t.size()) + " tiles>";
             })
        .def(py::pickle(
            [](const zx::Topology& t) {
                // The state is a tuple of one uint16 array, a copy of the table. Loading goes
                // through the unchecked constructor, not from_table, so a Topology made from a
                // table that from_table would refuse, such as one that gives a physical tile
                // twice, still survives a round trip.
                const auto table = t.logical_to_physical();
                return py::make_tuple(py::array_t<std::uint16_t>(
                    static_cast<py::ssize_t>(table.size()), table.data()));
            },
            [](const py::tuple& state) { return zx::Topology(table_from(state[0])); }));
}

}  // namespace zarn_exchange::python
