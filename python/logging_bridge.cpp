#include "logging_bridge.hpp"

#include <pybind11/pybind11.h>

#include <memory>

#include "zarn_exchange/diagnostics.hpp"

namespace zarn_exchange::python {
namespace {

namespace py = pybind11;
namespace diag = zarn_exchange::diagnostics;

// Kept for the life of the process (never released: the interpreter may be
// gone by the time static objects are destroyed).
PyObject* logger_debug = nullptr;         // logger.debug
PyObject* logger_is_enabled_for = nullptr;  // logger.isEnabledFor
PyObject* debug_level = nullptr;          // logging.DEBUG

// Changed only with the GIL held.
bool installed = false;

class LoggingSink final : public diag::Sink {
public:
    [[nodiscard]] diag::Level max_level() const noexcept override { return diag::Level::Debug; }

    // Called by the planner, which may run without the GIL (plan_many).
    void record(const diag::Event& event) noexcept override {
        const py::gil_scoped_acquire gil;
        try {
            py::dict extra;
            for (const diag::Field& field : event.fields) {
                extra[py::str(field.name.data(), field.name.size())] = py::int_(field.value);
            }
            const py::handle debug{logger_debug};
            debug(py::str(event.message.data(), event.message.size()), py::arg("extra") = extra);
        } catch (py::error_already_set& error) {
            error.discard_as_unraisable("zarn_exchange: logging a plan");
        } catch (...) {
            // Nothing may leave a sink; logging's own handlers report theirs.
        }
    }
};

}  // namespace

void init_logging_bridge() {
    const py::module_ logging = py::module_::import("logging");
    const py::object logger = logging.attr("getLogger")("zarn_exchange");
    logger_debug = py::object(logger.attr("debug")).release().ptr();
    logger_is_enabled_for = py::object(logger.attr("isEnabledFor")).release().ptr();
    debug_level = py::object(logging.attr("DEBUG")).release().ptr();
}

void follow_logging_level() {
    PyObject* const answer = PyObject_CallOneArg(logger_is_enabled_for, debug_level);
    if (answer == nullptr) {
        throw py::error_already_set();
    }
    const int truth = PyObject_IsTrue(answer);
    Py_DECREF(answer);
    if (truth < 0) {
        throw py::error_already_set();
    }
    const bool wanted = truth != 0;
    if (wanted != installed) {
        diag::install_sink(wanted ? std::make_shared<LoggingSink>() : nullptr);
        installed = wanted;
    }
}

bool logging_sink_installed() noexcept { return installed; }

}  // namespace zarn_exchange::python
