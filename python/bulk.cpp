// Topology.plan_many and Topology.timing_many: whole arrays of requests,
// planned or timed by the library's bulk loops without the GIL, with no
// Python object per request.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "bindings.hpp"
#include "logging_bridge.hpp"
#include "zarn_exchange/bulk.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::python {
namespace {

namespace zx = zarn_exchange;

// `out` as plan_many and timing_many take it: the first array, or a tuple
// (first, errors) with either None. As numpy's out=, a list is no tuple.
std::pair<py::handle, py::handle> out_pair(py::handle out, std::string_view first) {
    // Both refusals below begin with this text and differ only in what they add: the type given,
    // or the size of the tuple.
    const std::string expected = "out must be the " + std::string(first) + " array or a tuple (" +
                                 std::string(first) + ", errors)";
    // None and a bare array both name the first output alone. The errors then count as None, so
    // errors_out makes a fresh array for them.
    if (out.is_none() || py::isinstance<py::array>(out)) {
        // Handles own no reference. The pair is good only as long as the caller holds `out`, which
        // both callers do until their output arrays exist.
        return {out, Py_None};
    }
    if (!py::isinstance<py::tuple>(out)) {
        throw py::type_error(expected + ", not " + given_text(out));
    }
    // The type is settled above, so this borrows without converting. The two items stay alive
    // after `pair` is gone because the tuple behind `out` still owns them.
    const auto pair = py::reinterpret_borrow<py::tuple>(out);
    // An empty tuple ends here as well: ValueError, "... not a tuple of 0".
    if (pair.size() != 2) {
        throw py::value_error(expected + ", not a tuple of " + std::to_string(pair.size()));
    }
    return {pair[0], pair[1]};
}

// N, the one length of columns given together, each an array of N values or
// a single integer that stands for N of itself (numpy's broadcasting of a
// scalar); single integers are then made N long. `names` says them in the
// messages: "senders, receivers and counts".
template <typename... Columns>
std::size_t broadcast_columns(std::string_view names, Columns&... columns) {
    // Stays empty while only single integers are met, which tells "no array given" apart from an
    // array of length 0.
    std::optional<std::size_t> n;
    bool same = true;
    const auto measure = [&](const auto& column) {
        if (column.single()) {
            return;
        }
        // Must run before `n` is set, as it compares with the first array's length. For lengths 3,
        // a single integer and 4, `n` becomes 3, the integer is passed over, and 4 clears `same`.
        // An array of length 1 is measured like any other, so 1 beside 5 is refused, not
        // stretched.
        same = same && (!n || *n == column.values().size());
        n = n.value_or(column.values().size());
    };
    (measure(columns), ...);
    // Comes before the length check because `same` is still true when nothing was measured, and
    // `*n` below needs a value.
    if (!n) {
        throw py::value_error(std::string(names) +
                              " are all single integers: give at least one as an array");
    }
    if (!same) {
        std::vector<std::string> lengths;
        const auto say = [&](const auto& column) {
            // Single integers are listed too, so the lengths stand in the order of `names`.
            lengths.push_back(column.single() ? "a single integer"
                                              : std::to_string(column.values().size()));
        };
        (say(columns), ...);
        std::string text;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            // Joins as a sentence does: "3", "a single integer" and "4" become "3, a single
            // integer and 4", while two entries get only the " and ".
            text += (i == 0 ? "" : i + 1 == lengths.size() ? " and " : ", ") + lengths[i];
        }
        throw py::value_error(std::string(names) + " must have one length, not " + text);
    }
    (columns.broadcast(*n), ...);
    // May be 0: an empty array beside a single integer is a valid request for nothing.
    return *n;
}

// Everything that can refuse the call runs first and with the GIL held: the columns, their common
// length, then the outputs, whose shape needs that length. Only then does the library loop start,
// so a refused argument leaves the arrays in `out` unwritten.
py::tuple plan_many(const zx::Topology& topology, py::handle senders, py::handle receivers,
                    py::handle counts, py::handle out) {
    Column<std::uint16_t> sender_column(senders, "senders", Scalar::Broadcast);
    Column<std::uint16_t> receiver_column(receivers, "receivers", Scalar::Broadcast);
    Column<std::uint32_t> count_column(counts, "counts", Scalar::Broadcast);
    const std::size_t n = broadcast_columns("senders, receivers and counts", sender_column,
                                            receiver_column, count_column);
    const auto [plans_given, errors_given] = out_pair(out, "plans");
    // The owning array objects, unlike the handles above, keep the memory alive while other
    // threads run Python code.
    auto plans = plans_out(plans_given, n);
    auto errors = errors_out(errors_given, n);
    follow_logging_level();
    {
        // The scope ends before make_tuple, which creates a Python object and needs the GIL back.
        // The columns and arrays that the spans point into are declared outside it and outlive the
        // loop.
        const py::gil_scoped_release unlocked;
        // A (N, 2, ROW_WORDS) array of uint32 holds N plans back to back.
        const std::span<zx::Plan> plan_span(reinterpret_cast<zx::Plan*>(plans.mutable_data()), n);
        // The columns and outputs have one length, checked above: all is planned.
        (void)topology.plan_many(sender_column.values(), receiver_column.values(),
                                 count_column.values(), plan_span,
                                 std::span(errors.mutable_data(), n));
    }
    // Both arrays come back even if `out` named only one of them or none, so the result always
    // unpacks into two.
    return py::make_tuple(plans, errors);
}

// Takes the same course as plan_many, in the same order, but without counts, since a timing
// depends on the pair of tiles alone.
py::tuple timing_many(const zx::Topology& topology, py::handle senders, py::handle receivers,
                      py::handle out) {
    Column<std::uint16_t> sender_column(senders, "senders", Scalar::Broadcast);
    Column<std::uint16_t> receiver_column(receivers, "receivers", Scalar::Broadcast);
    const std::size_t n =
        broadcast_columns("senders and receivers", sender_column, receiver_column);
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

// The module must already have its Topology class, or the attribute lookup below raises. The dtype
// of Timing is registered first because timings_out relies on it for fresh arrays and for checking
// given ones.
void register_bulk(py::module_& m) {
    // A Timing in a numpy array: its five members as named fields.
    PYBIND11_NUMPY_DTYPE(zx::Timing, displacement, direction, mux_time, sender_delay,
                         receiver_phase);

    m.def(
        "bulk_kernel", [] { return std::string(zx::kernel_name(zx::default_kernel())); },
        "The kernel that plan_many and timing_many run on this processor: 'avx2' or "
        "'portable'.");
    m.def(
        "bulk_kernels",
        [] {
            // Gathered in a list, which can grow, and handed out as a tuple, which callers cannot
            // change.
            py::list names;
            for (const zx::PlanKernel kernel : zx::supported_kernels()) {
                names.append(std::string(zx::kernel_name(kernel)));
            }
            return py::tuple(names);
        },
        "The kernels this processor can run, the portable one first.");

    // Takes up the class that is already bound, so that def() can add methods to it; no second
    // class is registered.
    auto topology = py::reinterpret_borrow<py::class_<zx::Topology>>(m.attr("Topology"));
    // The ranges are computed from the same C++ types the columns are checked against: 0..65535
    // for tiles and 0..4294967295 for counts. Changing a column's type means changing its limit
    // here too.
    const std::string doc =
        "Plans N requests at once: plans, errors = topology.plan_many(senders, receivers, "
        "counts).\n\n"
        "senders, receivers, counts: array-likes of one length N (numpy arrays of any integer\n"
        "type, or sequences of ints), or single integers, each of which stands for N of itself\n"
        "as numpy broadcasts a scalar; every value is checked against its C++ type (tiles\n" +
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
    // With `out` left at None, out_pair gives two Nones and both arrays are fresh. pybind11 copies
    // the docstring, so the local string need not outlive this function.
    topology.def("plan_many", &plan_many, py::arg("senders"), py::arg("receivers"),
                 py::arg("counts"), py::arg("out") = py::none(), doc.c_str());

    // The example's result is spliced in from the library's constant, behind the four spaces that
    // line it up with the example's code.
    const std::string timing_doc =
        "Times N pairs at once: timings, errors = topology.timing_many(senders, receivers).\n\n"
        "senders, receivers: array-likes of one length N or single integers, checked as\n"
        "plan_many checks them.\n"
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
