// Arguments from Python, held to their C++ types: an integer outside its
// type raises OverflowError and anything else TypeError, so that no value
// ever wraps around on its way into the library.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_exchange/plan.hpp"

namespace zarn_exchange::python {

namespace py = pybind11;

// A Python int, or anything with __index__ (numpy's integers), within
// 0..maximum. Raises OverflowError outside it, naming the value `name`.
[[nodiscard]] std::uint64_t checked_unsigned(py::handle value, std::uint64_t maximum,
                                             std::string_view name = {});

[[nodiscard]] bool is_integer(py::handle value) noexcept;

// What a value is, as Python's messages name it: "None", "int", "str".
[[nodiscard]] std::string given_text(py::handle value);

// An argument's name as a template argument, so that the caster below can
// say which argument is out of range.
template <std::size_t N>
struct ArgumentName {
    std::array<char, N> text{};
    // Implicit: made from the string literal written as the template argument.
    constexpr ArgumentName(const char (&name)[N]) { std::copy_n(name, N, text.begin()); }
    [[nodiscard]] constexpr std::string_view view() const { return {text.data(), N - 1}; }
};

// An unsigned argument of a C++ type, converted by the caster below;
// `Name` is the argument's name as py::arg gives it.
template <typename T, ArgumentName Name>
struct Unsigned {
    T value{};
};
template <ArgumentName Name>
using Tile = Unsigned<std::uint16_t, Name>;
template <ArgumentName Name>
using Word = Unsigned<std::uint32_t, Name>;

// The values of a one-dimensional array-like of integers (a numpy array of
// any integer type, or a sequence of ints), each checked against T before
// any is used. An array that already is of T, one-dimensional and
// contiguous, is read where it lies.
// Whether a single integer stands for a column of it, as numpy broadcasts a
// scalar against arrays (plan_many's counts), or is refused (a table).
enum class Scalar : std::uint8_t { Refused, Broadcast };

template <typename T>
class Column {
public:
    // `name` names the argument in the messages of the errors raised:
    // TypeError (not integers), ValueError (not one-dimensional),
    // OverflowError (a value outside T, with its index).
    Column(py::handle values, std::string_view name, Scalar scalar = Scalar::Refused);

    [[nodiscard]] std::span<const T> values() const noexcept { return view_; }
    // A single integer given (Scalar::Broadcast): its length is the others'.
    [[nodiscard]] bool single() const noexcept { return single_; }
    // A single integer becomes n of itself; an array stays as it is.
    void broadcast(std::size_t n);

private:
    py::object kept_;  // the array read in place
    std::vector<T> converted_;
    std::span<const T> view_;
    bool single_ = false;
};

extern template class Column<std::uint16_t>;
extern template class Column<std::uint32_t>;

// `out` as numpy's functions take it, checked before anything is written:
// a uint32 array of shape (n, 2, row words), C-contiguous and writeable,
// or a fresh one when `out` is None.
[[nodiscard]] py::array_t<std::uint32_t> plans_out(py::handle out, std::size_t n);
// The same for the structured array of shape (n,) that holds timings, of
// the dtype registered for Timing.
[[nodiscard]] py::array_t<Timing> timings_out(py::handle out, std::size_t n);
// The same for the int8 array of shape (n,) that holds refusals.
[[nodiscard]] py::array_t<std::int8_t> errors_out(py::handle out, std::size_t n);

}  // namespace zarn_exchange::python

namespace pybind11::detail {

template <typename T, zarn_exchange::python::ArgumentName Name>
struct type_caster<zarn_exchange::python::Unsigned<T, Name>> {
    using Argument = zarn_exchange::python::Unsigned<T, Name>;  // no comma in the macro
    PYBIND11_TYPE_CASTER(Argument, const_name("int"));

    bool load(handle source, bool /*convert*/) {
        if (!zarn_exchange::python::is_integer(source)) {
            return false;  // pybind11 raises TypeError
        }
        value.value = static_cast<T>(zarn_exchange::python::checked_unsigned(
            source, std::numeric_limits<T>::max(), Name.view()));
        return true;
    }

    static handle cast(const zarn_exchange::python::Unsigned<T, Name>& source, return_value_policy,
                       handle) {
        return PyLong_FromUnsignedLongLong(source.value);
    }
};

}  // namespace pybind11::detail
