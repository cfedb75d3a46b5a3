/*
 * Builds a Python enum by calling enum.Enum with name-value pairs gathered in one pass, then
 * documents the finished members in a second.
 */
#include "enums.hpp"

namespace zarn_exchange::python {

py::object enum_class(std::string_view qualname, std::string_view doc,
                      const std::vector<EnumMember<int>>& members) {
    py::list pairs;
    std::string text(doc);
    text += "\n\nMembers:\n";
    for (const EnumMember<int>& member : members) {
        pairs.append(py::make_tuple(py::str(member.name.data(), member.name.size()), member.value));
        text += "\n  ";
        text += member.name;
        text += " : ";
        text += member.doc;
    }
    // "TopologyError.Reason" has its dot at 13, giving "Reason"; without a dot, npos + 1 wraps to
    // 0 and keeps the whole name.
    const std::string_view name = qualname.substr(qualname.rfind('.') + 1);
    // Pickle finds the class through module and qualname, so both must match where the caller
    // attaches it.
    py::object type = py::module_::import("enum").attr("Enum")(
        py::str(name.data(), name.size()), pairs, py::arg("module") = "zarn_exchange",
        py::arg("qualname") = py::str(qualname.data(), qualname.size()));
    type.attr("__doc__") = text;
    // Each member's own docstring too, for documentation tools that show
    // members one by one.
    for (const EnumMember<int>& member : members) {
        type[py::str(member.name.data(), member.name.size())].attr("__doc__") = member.doc;
    }
    return type;
}

}  // namespace zarn_exchange::python
