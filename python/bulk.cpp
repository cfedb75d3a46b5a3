// Topology.plan_many and Topology.timing_many: whole arrays of requests,
// planned or timed by the library's bulk loops without the GIL, with no
// Python object per request.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "arguments.hpp"
#include "bindings.hpp"
#include "logging_bridge.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::python {
namespace {

namespace zx = zarn_exchange;

// `out` as plan_many and timing_many take it: the first array, or a tuple
// (first, errors) with either None. As numpy's out=, a list is no tuple.
std::pair<py::handle, py::handle> out_pair(py::handle out, std::string_view first) {
    const std::string expected = "out must be the " + std::string(first) + " array or a tuple (" +
                                 std::string(first) + ", errors)";
    if (out.is_none() || py::isinstance<py::array>(out)) {
        return {out, Py_None};
    }
    if (!py::isinstance<py::tuple>(out)) {
        throw py::type_error(expected + ", not " + given_text(out));
    }
    const auto pair = py::reinterpret_borrow<py::tuple>(out);
    if (pair.size() != 2) {
        throw py::value_error(expected + ", not a tuple of " + std::to_string(pair.size()));
    }
    return {pair[0], pair[1]};
}

py::tuple plan_many(const zx::Topology& topology, py::handle senders, py::handle receivers,
                    py::handle counts, py::handle out) {
    const Column<std::uint16_t> sender_column(senders, "senders");
    const Column<std::uint16_t> receiver_column(receivers, "receivers");
    const Column<std::uint32_t> count_column(counts, "counts");
    const std::size_t n = sender_column.values().size();
    if (receiver_column.values().size() != n || count_column.values().size() != n) {
        throw py::value_error("senders, receivers and counts must have one length, not " +
                              std::to_string(n) + ", " +
                              std::to_string(receiver_column.values().size()) + " and " +
                              std::to_string(count_column.values().size()));
    }
    const auto [plans_given, errors_given] = out_pair(out, "plans");
    auto plans = plans_out(plans_given, n);
    auto errors = errors_out(errors_given, n);
    follow_logging_level();
    {
        const py::gil_scoped_release unlocked;
        // A (N, 2, ROW_WORDS) array of uint32 holds N plans back to back.
        const std::span<zx::Plan> plan_span(reinterpret_cast<zx::Plan*>(plans.mutable_data()), n);
        // The columns and outputs have one length, checked above: all is planned.
        (void)topology.plan_many(sender_column.values(), receiver_column.values(),
                                 count_column.values(), plan_span,
                                 std::span(errors.mutable_data(), n));
    }
    return py::make_tuple(plans, errors);
}

py::tuple timing_many(const zx::Topology& topology, py::handle senders, py::handle receivers,
                      py::handle out) {
    const Column<std::uint16_t> sender_column(senders, "senders");
    const Column<std::uint16_t> receiver_column(receivers, "receivers");
    const std::size_t n = sender_column.values().size();
    if (receiver_column.values().size() != n) {
        throw py::value_error("senders and receivers must have one length, not " +
                              std::to_string(n) + " and " +
                              std::to_string(receiver_column.values().size()));
    }
    const auto [timings_given, errors_given] = out_pair(out, "timings");
    auto timings = timings_out(timings_given, n);
    auto errors = errors_out(errors_given, n);
    {
        const py::gil_scoped_release unlocked;
        // The columns and outputs have one length, checked above: all is timed.
        (void)topology.timing_many(sender_column.values(), receiver_column.values(),
                                   std::span(timings.mutable_data(), n),
                                   std::span(errors.mutable_data(), n));
    }
    return py::make_tuple(timings, errors);
}

}  // namespace

void register_bulk(py::module_& m) {
    // A Timing in a numpy array: its five members as named fields.
    PYBIND11_NUMPY_DTYPE(zx::Timing, displacement, direction, mux_time, sender_delay,
                         receiver_phase);

    auto topology = py::reinterpret_borrow<py::class_<zx::Topology>>(m.attr("Topology"));
    const std::string doc =
        "Plans N requests at once: plans, errors = topology.plan_many(senders, receivers, "
        "counts).\n\n"
        "senders, receivers, counts: array-likes of one length N (numpy arrays of any integer\n"
        "type, or sequences of ints); every value is checked against its C++ type (tiles\n" +
        doc_range(0, std::numeric_limits<std::uint16_t>::max()) + ", counts " +
        doc_range(0, std::numeric_limits<std::uint32_t>::max()) +
        ") before anything is planned: OverflowError otherwise.\n"
        "plans: uint32 array of shape (N, 2, " +
        std::to_string(zx::ROW_WORDS) +
        "), row 0 the sender's words, row 1 the\n"
        "receiver's; zeros where refused. errors: int8 array of shape (N,), -1 where planned,\n"
        "else the refusal's ExchangeError index. ERROR_NAMES names each, -1 included:\n"
        "ERROR_NAMES[-1] is '" +
        std::string(PLANNED_NAME) +
        "', so np.array(ERROR_NAMES)[errors] names no variant for it.\n"
        "out: the plans array to fill instead of a new one, or a tuple (plans, errors) with\n"
        "either None; refused (TypeError, ValueError) when its dtype, shape or layout differ.\n"
        "Releases the GIL while it plans; gives request by request what point_to_point gives.";
    topology.def("plan_many", &plan_many, py::arg("senders"), py::arg("receivers"),
                 py::arg("counts"), py::arg("out") = py::none(), doc.c_str());

    const std::string timing_doc =
        "Times N pairs at once: timings, errors = topology.timing_many(senders, receivers).\n\n"
        "senders, receivers: array-likes of one length N, checked as plan_many checks them.\n"
        "timings: numpy structured array of shape (N,) with the fields of Timing\n"
        "(displacement, direction, mux_time, sender_delay, receiver_phase), as explain()\n"
        "finds them whatever the count: also where the start delay does not fit; zeros where\n"
        "refused. errors: int8 array of shape (N,), -1 where both tiles are found, else the\n"
        "index of the refusal point_to_point gives the pair first (DuplicateTile or Tile);\n"
        "ERROR_NAMES names each, -1 as '" +
        std::string(PLANNED_NAME) +
        "'.\n"
        "out: the timings array to fill instead of a new one (its dtype that of a fresh\n"
        "result), or a tuple (timings, errors) with either None.\n"
        "Releases the GIL while it times; a histogram over all pairs needs no explain() per pair:\n\n"
        "    >>> import numpy as np, zarn_exchange as zx\n"
        "    >>> tiles = np.arange(zx.K410_TILES)\n"
        "    >>> timings, errors = zx.Topology.k410().timing_many(\n"
        "    ...     np.repeat(tiles, zx.K410_TILES), np.tile(tiles, zx.K410_TILES))\n"
        "    >>> int(timings['mux_time'][errors == -1].min())\n    " +
        std::to_string(zx::K410_MIN_MUX_TIME) + "\n";
    topology.def("timing_many", &timing_many, py::arg("senders"), py::arg("receivers"),
                 py::arg("out") = py::none(), timing_doc.c_str());
}

}  // namespace zarn_exchange::python
