// The library's enumerations as Python's own enum.Enum subclasses, so that a
// user iterates them, looks a member up by name with [] and pickles it by
// name, as with any enum of Python's.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <vector>

#include "zarn_exchange/explain.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange::python {

namespace py = pybind11;

template <typename Enum>
struct EnumMember {
    std::string_view name;
    Enum value;
    std::string doc;
};

// The class of each enumeration, made once and kept for the life of the
// process (as the exception classes are).
template <typename Enum>
struct EnumClass {
    static inline PyObject* type = nullptr;
};

// An enum.Enum subclass of the package, named by its qualified name
// ("TopologyError.Reason"), its members in order; the docstring is `doc`
// and then each member with its own.
[[nodiscard]] py::object enum_class(std::string_view qualname, std::string_view doc,
                                    const std::vector<EnumMember<int>>& members);

template <typename Enum>
py::object register_enum(std::string_view qualname, std::string_view doc,
                         const std::vector<EnumMember<Enum>>& members) {
    std::vector<EnumMember<int>> values;
    for (const EnumMember<Enum>& member : members) {
        values.push_back({member.name, static_cast<int>(member.value), member.doc});
    }
    py::object type = enum_class(qualname, doc, values);
    EnumClass<Enum>::type = py::object(type).release().ptr();
    return type;
}

}  // namespace zarn_exchange::python

namespace pybind11::detail {

// Between a C++ enumerator and the member of its Python class with its value.
template <typename Enum, typename Name>
struct python_enum_caster {
    PYBIND11_TYPE_CASTER(Enum, Name::text);

    bool load(handle source, bool /*convert*/) {
        PyObject* const type = zarn_exchange::python::EnumClass<Enum>::type;
        if (type == nullptr || PyObject_IsInstance(source.ptr(), type) != 1) {
            return false;
        }
        value = static_cast<Enum>(source.attr("value").cast<int>());
        return true;
    }

    static handle cast(Enum source, return_value_policy /*policy*/, handle /*parent*/) {
        return handle(zarn_exchange::python::EnumClass<Enum>::type)(static_cast<int>(source))
            .release();
    }
};

struct WordRoleName {
    static constexpr auto text = const_name("WordRole");
};
struct ReceiverScheduleName {
    static constexpr auto text = const_name("ReceiverSchedule");
};
struct ReasonName {
    static constexpr auto text = const_name("TopologyError.Reason");
};

template <>
struct type_caster<zarn_exchange::WordRole>
    : python_enum_caster<zarn_exchange::WordRole, WordRoleName> {};
template <>
struct type_caster<zarn_exchange::ReceiverSchedule>
    : python_enum_caster<zarn_exchange::ReceiverSchedule, ReceiverScheduleName> {};
struct PlanRowName {
    static constexpr auto text = const_name("PlanRow");
};
struct MalformationName {
    static constexpr auto text = const_name("Malformation");
};
struct NoPairsReasonName {
    static constexpr auto text = const_name("NoPairs.Reason");
};

template <>
struct type_caster<zarn_exchange::PlanRow>
    : python_enum_caster<zarn_exchange::PlanRow, PlanRowName> {};
template <>
struct type_caster<zarn_exchange::Malformation>
    : python_enum_caster<zarn_exchange::Malformation, MalformationName> {};
template <>
struct type_caster<zarn_exchange::NoPairs::Reason>
    : python_enum_caster<zarn_exchange::NoPairs::Reason, NoPairsReasonName> {};
template <>
struct type_caster<zarn_exchange::TopologyError::Reason>
    : python_enum_caster<zarn_exchange::TopologyError::Reason, ReasonName> {};

}  // namespace pybind11::detail
