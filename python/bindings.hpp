// What the parts of the extension module share. The module is registered by
// concern, one file each (errors, values, topology, words, bulk planning,
// checks of rows); the library does the work, the bindings only convert and
// check.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "zarn_exchange/error.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::python {

namespace py = pybind11;

void register_errors(py::module_& module);
void register_values(py::module_& module);
void register_topology(py::module_& module);
void register_words(py::module_& module);
void register_bulk(py::module_& module);
void register_check(py::module_& module);

// Thrown by the bindings, raised as ExchangeError / TopologyError.
struct Refused {
    ExchangeError error;
    std::string message;  // ExchangeError.message: the tool's sentence
};
struct TableRefused {
    TopologyError error;
};

// An ExchangeError instance (not raised): str() is the library's rendering,
// .message the tool's sentence.
[[nodiscard]] py::object error_object(const ExchangeError& error, const std::string& message);

// The value, or Refused with the sentence `message(error)` gives.
template <typename T, typename Message>
T value_or_raise(std::expected<T, ExchangeError> result, Message&& message) {
    if (!result) {
        throw Refused{result.error(), message(result.error())};
    }
    if constexpr (!std::is_void_v<T>) {
        return *result;
    }
}

// ERROR_NAMES's last entry, so that the bulk calls' -1 (nothing refused)
// names no variant.
inline constexpr std::string_view PLANNED_NAME = "planned";

// How docstrings give a range of values: "1..4148".
[[nodiscard]] inline std::string doc_range(std::int64_t low, std::int64_t high) {
    return std::to_string(low) + ".." + std::to_string(high);
}

// A small number as a word, as the docstrings say them ("nine"), else its digits.
[[nodiscard]] std::string number_word(std::size_t number);

}  // namespace zarn_exchange::python
