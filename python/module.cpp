// The extension module zarn_exchange._zarn_exchange: the library's types,
// functions and errors as Python sees them, registered by concern.
#include <pybind11/pybind11.h>

#include "bindings.hpp"
#include "logging_bridge.hpp"

PYBIND11_MODULE(_zarn_exchange, module) {
    namespace python = zarn_exchange::python;

    module.attr("__version__") = ZARN_EXCHANGE_VERSION;
    python::register_errors(module);
    python::register_values(module);
    python::register_topology(module);
    python::register_words(module);
    python::register_bulk(module);
    python::register_check(module);

    python::init_logging_bridge();
    module.def("_logging_sink_installed", &python::logging_sink_installed,
               "Whether the library's diagnostics sink is installed now (it is while the logger\n"
               "'zarn_exchange' was enabled for DEBUG at the last planning call).");

    // The constants' descriptions, which the package's docstring takes too.
    module.attr("_CONSTANTS_DOC") = python::constants_doc();
    module.doc() = "The C++ library zarn_exchange; import the package zarn_exchange instead.\n\n" +
                   python::constants_doc();
}
