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
// The logger's attributes, where its isEnabledFor is logging.Logger's, which
// answers from the logger's `_cache` of answers by level unless it is
// `disabled` (logging clears the cache at every change of level). Null
// otherwise.
PyObject* logger_attributes = nullptr;  // logger.__dict__
PyObject* cache_name = nullptr;         // "_cache"
PyObject* disabled_name = nullptr;      // "disabled"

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

// The logger's cached answer for DEBUG, as isEnabledFor would give it: 1 or
// 0, or -1 where only isEnabledFor can tell (no answer cached since the
// last change, or a logger of another class). Two lookups in the logger's
// attributes, instead of a call of Python code at every plan.
int cached_answer() {
    if (logger_attributes == nullptr) {
        return -1;
    }
    PyObject* const disabled = PyDict_GetItemWithError(logger_attributes, disabled_name);
    PyObject* const cache = PyDict_GetItemWithError(logger_attributes, cache_name);
    PyObject* const answer = disabled == Py_False && cache != nullptr && PyDict_CheckExact(cache)
                                 ? PyDict_GetItemWithError(cache, debug_level)
                                 : nullptr;  // all borrowed
    if (answer == Py_True || answer == Py_False) {
        return answer == Py_True ? 1 : 0;
    }
    PyErr_Clear();
    return -1;
}

}  // namespace

void init_logging_bridge() {
    const py::module_ logging = py::module_::import("logging");
    const py::object found = logging.attr("getLogger")("zarn_exchange");
    logger_debug = py::object(found.attr("debug")).release().ptr();
    logger_is_enabled_for = py::object(found.attr("isEnabledFor")).release().ptr();
    debug_level = py::object(logging.attr("DEBUG")).release().ptr();
    const py::object standard = logging.attr("Logger").attr("isEnabledFor");
    if (py::object(py::type::handle_of(found).attr("isEnabledFor")).is(standard)) {
        logger_attributes = py::object(found.attr("__dict__")).release().ptr();
        cache_name = PyUnicode_InternFromString("_cache");
        disabled_name = PyUnicode_InternFromString("disabled");
    }
}

void follow_logging_level() {
    int truth = cached_answer();
    if (truth < 0) {
        PyObject* const answer = PyObject_CallOneArg(logger_is_enabled_for, debug_level);
        if (answer == nullptr) {
            throw py::error_already_set();
        }
        truth = PyObject_IsTrue(answer);
        Py_DECREF(answer);
        if (truth < 0) {
            throw py::error_already_set();
        }
    }
    const bool wanted = truth != 0;
    if (wanted != installed) {
        diag::install_sink(wanted ? std::make_shared<LoggingSink>() : nullptr);
        installed = wanted;
    }
}

bool logging_sink_installed() noexcept { return installed; }

}  // namespace zarn_exchange::python
