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
#include "zarn_exchange/explain.hpp"
#include "zarn_exchange/plan.hpp"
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

// Sets module.NAME to `value` and lists it with `doc` among the constants
// that the module's docstring describes (an int has no docstring of its own).
void add_constant(py::module_& module, const char* name, py::object value, const std::string& doc);
// That section of the docstring: "Constants:" and each NAME, its description
// indented below it, in the order added.
[[nodiscard]] const std::string& constants_doc();

// An accessor's object, made by `make` the first time it is read and kept
// in `slot`: for values that never change once made.
template <typename Make>
py::object kept(py::object& slot, Make&& make) {
    if (!slot) {
        slot = make();
    }
    return slot;
}

// What a Python Plan holds: the plan, and the tuple of each row, made the
// first time it is read and kept (a Plan never changes), so that reading
// plan.sender again makes no object.
struct PlanValue {
    Plan plan;
    mutable py::object sender_row;  // null until read
    mutable py::object receiver_row;
    friend bool operator==(const PlanValue& a, const PlanValue& b) { return a.plan == b.plan; }
};

// What a Python PlanExplanation holds: the explanation, and the objects its
// accessors give, each made the first time it is read and kept.
struct ExplanationValue {
    PlanExplanation explanation;
    mutable py::object plan;  // null until read
    mutable py::object error;
    mutable py::object sender_roles;
    mutable py::object receiver_roles;
};

// A new Plan or PlanExplanation object, of the class bound for its value
// type above (looked up once, not at every object made).
[[nodiscard]] py::object plan_object(const Plan& plan);
[[nodiscard]] py::object explanation_object(const PlanExplanation& explanation);

}  // namespace zarn_exchange::python

namespace pybind11::detail {

// A Plan or PlanExplanation given to Python becomes an instance of the class
// bound for its value type (Make); one taken from Python is read out of such
// an instance. Signatures name that class.
template <typename Value, typename Held, Value Held::*Member, object (*Make)(const Value&)>
struct held_value_caster {
    PYBIND11_TYPE_CASTER(Value, make_caster<Held>::name);

    bool load(handle source, bool convert) {
        make_caster<Held> held;
        if (!held.load(source, convert)) {
            return false;
        }
        value = cast_op<const Held&>(held).*Member;
        return true;
    }

    static handle cast(const Value& source, return_value_policy /*policy*/, handle /*parent*/) {
        return Make(source).release();
    }
};

template <>
struct type_caster<zarn_exchange::Plan>
    : held_value_caster<zarn_exchange::Plan, zarn_exchange::python::PlanValue,
                        &zarn_exchange::python::PlanValue::plan,
                        &zarn_exchange::python::plan_object> {};
template <>
struct type_caster<zarn_exchange::PlanExplanation>
    : held_value_caster<zarn_exchange::PlanExplanation, zarn_exchange::python::ExplanationValue,
                        &zarn_exchange::python::ExplanationValue::explanation,
                        &zarn_exchange::python::explanation_object> {};

}  // namespace pybind11::detail
