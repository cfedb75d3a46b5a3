/*
 * Turns Python arguments into range-checked C++ integers and into numpy arrays for results. A lone
 * number goes through checked_unsigned, a sequence through Column, and a caller's output array
 * through check_out, which refuses a mismatch and never converts. Column ends with view_ over
 * either the caller's own memory, held by kept_, or its own copy in converted_. A refused value
 * sets a Python exception and leaves as error_already_set, so the code must run with the GIL held.
 */
#include "arguments.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include <pybind11/stl.h>

#include "zarn_exchange/plan.hpp"

namespace zarn_exchange::python {
namespace {

// The exception is set first because error_already_set picks up the pending Python error when it
// is constructed.
[[noreturn]] void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// The value comes as text because it may be a Python int too large for a C++ integer. `what`
// brings its own separator, as in "name[3] = ".
std::string out_of_range(std::string_view what, const std::string& value, std::uint64_t maximum) {
    return std::string(what) + value + " is outside 0 to " + std::to_string(maximum);
}

// Checks every value of a one-dimensional array of Src against T, and keeps
// it. Read by its strides, whatever its layout; only an array of another
// byte order is converted first.
template <typename T, typename Src>
std::vector<T> convert(const py::array& array, std::string_view name) {
    const auto typed = py::array_t<Src, py::array::forcecast>::ensure(array);
    if (!typed) {
        throw py::error_already_set();
    }
    // unchecked<1> throws unless the array has one dimension, which Column's constructor has
    // established by then; element access after that has no bounds check.
    const auto data = typed.template unchecked<1>();
    const auto size = static_cast<std::size_t>(data.shape(0));
    std::vector<T> values(size);
    constexpr auto maximum = std::numeric_limits<T>::max();
    for (std::size_t i = 0; i < size; ++i) {
        const Src value = data(static_cast<py::ssize_t>(i));
        bool fits = true;
        if constexpr (std::is_signed_v<Src>) {
            // The sign is tested before the cast: an int8_t of -1 would turn into 255 and pass for
            // a uint16_t column.
            fits = value >= 0 && static_cast<std::make_unsigned_t<Src>>(value) <= maximum;
        } else {
            fits = value <= maximum;
        }
        if (!fits) {
            // The first misfit ends the conversion. With T as uint16_t, 70000 at index 3 reads
            // "name[3] = 70000 is outside 0 to 65535".
            raise(PyExc_OverflowError,
                  out_of_range(std::string(name) + "[" + std::to_string(i) + "] = ",
                               std::to_string(value), maximum));
        }
        values[i] = static_cast<T>(value);
    }
    return values;
}

// Picks the source type by kind and item size, so differently named numpy types of one size share
// a conversion. Any kind but 'i' is taken as unsigned, so the caller must admit only 'i' and 'u'.
template <typename T>
std::vector<T> convert_integers(const py::array& array, std::string_view name) {
    const py::dtype dtype = array.dtype();
    const bool is_signed = dtype.kind() == 'i';
    switch (dtype.itemsize()) {
    case 1:
        return is_signed ? convert<T, std::int8_t>(array, name)
                         : convert<T, std::uint8_t>(array, name);
    case 2:
        return is_signed ? convert<T, std::int16_t>(array, name)
                         : convert<T, std::uint16_t>(array, name);
    case 4:
        return is_signed ? convert<T, std::int32_t>(array, name)
                         : convert<T, std::uint32_t>(array, name);
    case 8:
        return is_signed ? convert<T, std::int64_t>(array, name)
                         : convert<T, std::uint64_t>(array, name);
    default: break;
    }
    raise(PyExc_TypeError, std::string(name) + " holds integers of an unsupported size");
}

// "uint32", or a structured dtype's fields: "[('displacement', '<i4'), ...]".
std::string dtype_name(const py::dtype& dtype) {
    return dtype.attr("names").is_none() ? py::cast<std::string>(dtype.attr("name"))
                                         : std::string(py::str(py::handle(dtype)));
}

// numpy's code of a dtype, byte order included: "'<u4'".
std::string dtype_code(const py::dtype& dtype) { return py::repr(dtype.attr("str")); }

std::string shape_text(const py::array& array) { return py::str(py::tuple(array.attr("shape"))); }

}  // namespace

// None is named by its value, since its type name would read "NoneType".
std::string given_text(py::handle value) {
    return value.is_none() ? "None" : std::string(py::str(value.get_type().attr("__name__")));
}

// Tests only that the type offers __index__, which numpy integers and bool do and float does not.
// The call itself can still fail, as for a numpy array of several elements.
bool is_integer(py::handle value) noexcept { return PyIndex_Check(value.ptr()) != 0; }

// Returns `value` if it lies in 0 to `maximum`, else raises OverflowError. An empty name leaves
// the message starting with the number.
std::uint64_t checked_unsigned(py::handle value, std::uint64_t maximum, std::string_view name) {
    if (PyLong_CheckExact(value.ptr()) != 0) {
        // The common case, an int in range: no index object to make.
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        // A value that fails here is not refused yet: it goes through the general path below,
        // which fails it again and builds the message.
        if (overflow == 0 && number >= 0 && static_cast<unsigned long long>(number) <= maximum) {
            return static_cast<std::uint64_t>(number);
        }
    }
    // PyNumber_Index returns a new reference, which the object takes over, or null with the Python
    // error set.
    const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) {
        throw py::error_already_set();
    }
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // -1 is also a valid result, so only a pending error marks a failure. An int too large for
    // long long sets `overflow` instead and ends in the range error below.
    if (number == -1 && PyErr_Occurred() != nullptr) {
        throw py::error_already_set();
    }
    if (overflow == 0 && number >= 0 && static_cast<unsigned long long>(number) <= maximum) {
        return static_cast<std::uint64_t>(number);
    }
    raise(PyExc_OverflowError, out_of_range(name.empty() ? std::string() : std::string(name) + " ",
                                            py::str(index), maximum));
}

template <typename T>
Column<T>::Column(py::handle values, std::string_view name, Scalar scalar) {
    const py::module_ numpy = py::module_::import("numpy");
    py::array array = numpy.attr("asarray")(values);
    // numpy makes a list of ints some of which need 64 unsigned bits float64;
    // read as objects, each is checked as an int.
    if (!py::isinstance<py::array>(values) && array.dtype().kind() != 'i' &&
        array.dtype().kind() != 'u') {
        // An empty list comes this way too: numpy first gives it float64, then it is read as zero
        // objects and makes an empty column. An array passed in by the caller keeps its dtype and
        // is judged by it below.
        array = numpy.attr("asarray")(values, py::arg("dtype") = "O");
    }
    // The scalar is stored once, as a column of length 1, until broadcast gives it the real
    // length.
    if (array.ndim() == 0 && scalar == Scalar::Broadcast && is_integer(values)) {
        converted_.push_back(
            static_cast<T>(checked_unsigned(values, std::numeric_limits<T>::max(), name)));
        view_ = converted_;
        single_ = true;
        return;
    }
    if (array.ndim() == 0 && !py::isinstance<py::array>(values)) {
        // A single value, not a sequence: named as what it is.
        if (!is_integer(values)) {
            raise(PyExc_TypeError, std::string(name) +
                                       " must be a one-dimensional array-like of integers, not " +
                                       given_text(values));
        }
        raise(PyExc_ValueError,
              std::string(name) + " must be one-dimensional, not " + given_text(values));
    }
    // A zero-dimensional numpy array that was not broadcast also ends here, reported with shape
    // ().
    if (array.ndim() != 1) {
        raise(PyExc_ValueError,
              std::string(name) + " must be one-dimensional, not of shape " + shape_text(array));
    }
    const char kind = array.dtype().kind();
    if (kind == 'O') {
        // Python ints too large for any numpy type: each checked as an argument.
        const py::list items = array.attr("tolist")();
        converted_.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!is_integer(items[i])) {
                raise(PyExc_TypeError,
                      std::string(name) + "[" + std::to_string(i) + "] is not an integer");
            }
            // The name ends in "=", so that checked_unsigned's message matches the one convert
            // writes.
            converted_.push_back(static_cast<T>(
                checked_unsigned(items[i], std::numeric_limits<T>::max(),
                                 std::string(name) + "[" + std::to_string(i) + "] =")));
        }
    } else if (kind == 'i' || kind == 'u') {
        // With T's own dtype and contiguous memory nothing is copied. kept_ holds the array alive
        // for as long as view_ points into it, and later writes to that array show through the
        // view. Strided arrays or other integer types are copied instead.
        if (array.dtype().is(py::dtype::of<T>()) && (array.flags() & py::array::c_style) != 0) {
            kept_ = array;
            view_ = {static_cast<const T*>(array.data()), static_cast<std::size_t>(array.size())};
            return;
        }
        converted_ = convert_integers<T>(array, name);
    } else if (array.size() == 0) {
        // An empty array of another type: no value to refuse.
    } else {
        // Reached by non-empty arrays of kinds such as float or bool, even when their values are
        // whole numbers.
        raise(PyExc_TypeError,
              std::string(name) + " must hold integers, not " + dtype_name(array.dtype()));
    }
    // Taken only once converted_ is complete, since growth could move its storage.
    view_ = converted_;
}

template <typename T>
void Column<T>::broadcast(std::size_t n) {
    // A column built from a sequence keeps its length, even a length of 1; matching it against n
    // is left to the caller.
    if (single_) {
        converted_.assign(n, converted_.front());
        view_ = converted_;
    }
}

// The member templates are defined in this source file, so another element type needs its own
// instantiation here to link.
template class Column<std::uint16_t>;
template class Column<std::uint32_t>;

namespace {

// Refuses, before anything is written, an `out` array that the results
// would not fit as they are.
void check_out(const py::handle out, const py::dtype& dtype, const std::vector<py::ssize_t>& shape,
               std::string_view what) {
    // A list is refused rather than converted, as results written to a converted copy would not
    // reach the caller.
    if (!py::isinstance<py::array>(out)) {
        raise(PyExc_TypeError,
              std::string(what) + " must be a numpy.ndarray, not " + given_text(out));
    }
    const auto array = py::reinterpret_borrow<py::array>(out);
    if (!array.dtype().equal(dtype)) {
        std::string wanted = dtype_name(dtype);
        std::string given = dtype_name(array.dtype());
        if (wanted == given) {
            // The same type in the other byte order: named by numpy's codes.
            wanted += " in this machine's byte order (" + dtype_code(dtype) + ")";
            given = dtype_code(array.dtype());
        }
        raise(PyExc_TypeError, std::string(what) + " must have dtype " + wanted + ", not " + given);
    }
    // The dimension counts are compared first, so std::equal never reads past the array's own
    // shape.
    const bool same_shape = static_cast<std::size_t>(array.ndim()) == shape.size() &&
                            std::equal(shape.begin(), shape.end(), array.shape());
    if (!same_shape) {
        raise(PyExc_ValueError, std::string(what) + " must have shape " +
                                    std::string(py::str(py::tuple(py::cast(shape)))) + ", not " +
                                    shape_text(array));
    }
    if ((array.flags() & py::array::c_style) == 0 || !array.writeable()) {
        raise(PyExc_ValueError, std::string(what) + " must be C-contiguous and writeable");
    }
}

// None gives a new array whose elements are uninitialised, so the caller must fill every one.
// Otherwise the result is another reference to the caller's array, and writes land there.
template <typename T>
py::array_t<T> out_array(py::handle out, std::vector<py::ssize_t> shape, std::string_view what) {
    if (out.is_none()) {
        return py::array_t<T>(shape);
    }
    check_out(out, py::dtype::of<T>(), shape, what);
    return py::reinterpret_borrow<py::array_t<T>>(out);
}

}  // namespace

// Each of the n requests has two rows of ROW_WORDS words, contiguous in memory.
py::array_t<std::uint32_t> plans_out(py::handle out, std::size_t n) {
    return out_array<std::uint32_t>(
        out, {static_cast<py::ssize_t>(n), 2, static_cast<py::ssize_t>(ROW_WORDS)},
        "out (the plans)");
}

py::array_t<Timing> timings_out(py::handle out, std::size_t n) {
    return out_array<Timing>(out, {static_cast<py::ssize_t>(n)}, "out (the timings)");
}

py::array_t<std::int8_t> errors_out(py::handle out, std::size_t n) {
    return out_array<std::int8_t>(out, {static_cast<py::ssize_t>(n)}, "out (the errors)");
}

}  // namespace zarn_exchange::python
