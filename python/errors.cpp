// ExchangeError and TopologyError: exception classes with the library's
// error data as attributes. Every variant, its name and its payload come
// from the library's one list of them.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "bindings.hpp"
#include "enums.hpp"

namespace zarn_exchange::python {
namespace {

// The exception classes, kept for the life of the process.
PyObject* exchange_error_type = nullptr;
PyObject* topology_error_type = nullptr;

template <typename Value>
py::object field_value(const Value& value) {
    if constexpr (std::is_same_v<Value, std::string_view>) {
        return py::str(value.data(), value.size());
    } else {
        return py::int_(value);
    }
}

// The payload: None without fields, the value of one, a tuple of several.
py::object payload(const ExchangeError& error) {
    return visit_fields(error, [](const auto& /*payload*/, const auto&... field) -> py::object {
        if constexpr (sizeof...(field) == 0) {
            return py::none();
        } else if constexpr (sizeof...(field) == 1) {
            return field_value(field.second...);
        } else {
            return py::make_tuple(field_value(field.second)...);
        }
    });
}

template <typename Class, typename Member>
Member member_type(Member Class::*member);

// The Python type of a payload's field, as the stubs name it: "int" or "str".
template <typename Field>
constexpr const char* field_type(const Field& field) {
    using Value = decltype(member_type(field.member));
    return std::is_same_v<Value, std::string_view> ? "str" : "int";
}

// A payload's Python type, as the stubs name it: None without fields, the
// type of one, a tuple of the types of several.
template <typename Payload>
py::object payload_type() {
    return std::apply(
        [](const auto&... field) -> py::object {
            if constexpr (sizeof...(field) == 0) {
                return py::none();
            } else if constexpr (sizeof...(field) == 1) {
                return py::str(field_type(field)...);
            } else {
                return py::make_tuple(field_type(field)...);
            }
        },
        Payload::FIELDS);
}

// How a docstring names a payload's Python type: "an int", "a str",
// "a tuple (cycles, maximum)".
template <typename Payload>
std::string payload_kind() {
    return std::apply(
        [](const auto&... field) {
            std::string text;
            if constexpr (sizeof...(field) == 1) {
                const std::string type = (field_type(field), ...);
                text = (type == "int" ? "an " : "a ") + type;
            } else {
                text = "a tuple (";
                bool first = true;
                ((text += first ? "" : ", ", text += field.name, first = false), ...);
                text += ")";
            }
            return text;
        },
        Payload::FIELDS);
}

// Words joined into lines of at most 79 columns, each line after the first
// indented by four blanks.
std::string wrapped(const std::vector<std::string>& words) {
    constexpr std::size_t WIDTH = 79;
    std::string text;
    std::size_t column = 0;
    for (const std::string& word : words) {
        if (column != 0 && column + 1 + word.size() > WIDTH) {
            text += "\n    ";
            column = 4;
        } else if (column != 0) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
    }
    return text;
}

// The docstring of ExchangeError, its variants and payloads listed from the
// library's list of them.
std::string exchange_error_doc() {
    std::vector<std::string> indices;
    // Variants grouped by the type of their payload, in the order met.
    std::vector<std::pair<std::string, std::string>> kinds;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        const auto add = [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
            using Payload = std::variant_alternative_t<Index, ExchangeError::Variant>;
            const std::string name(Payload::NAME);
            std::string item = Index == 0 ? "index: the variant's index as declared (" : "";
            item += std::to_string(Index) + " " + name;
            item += Index + 1 == ExchangeError::VARIANT_COUNT ? ")." : ",";
            indices.push_back(std::move(item));
            if constexpr (std::tuple_size_v<decltype(Payload::FIELDS)> != 0) {
                const std::string kind = payload_kind<Payload>();
                const auto found = std::find_if(kinds.begin(), kinds.end(),
                                                [&](const auto& k) { return k.first == kind; });
                if (found == kinds.end()) {
                    kinds.emplace_back(kind, name);
                } else {
                    found->second += ", " + name;
                }
            }
        };
        (add(std::integral_constant<std::size_t, I>{}), ...);
    }(std::make_index_sequence<ExchangeError::VARIANT_COUNT>{});
    std::vector<std::string> values;
    for (const auto& [kind, names] : kinds) {
        std::string item = values.empty() ? "value: its payload: " : "";
        item += kind + " (" + names + "),";
        values.push_back(std::move(item));
    }
    values.emplace_back("or None.");
    return "Refusal of a request by the library: one of its " +
           number_word(ExchangeError::VARIANT_COUNT) + " variants.\n\n" + wrapped(indices) +
           "\nname: the variant's name, such as 'Count'.\n" + wrapped(values) +
           "\nmessage: what the refusal means, in the sentence of the command-line tool:\n"
           "    'receiver 1472 is not in the topology (logical 0 to 1471)'.\n"
           "str(error) is the library's rendering: Count(0), Schedule(\"sender delay\").";
}

}  // namespace

std::string number_word(std::size_t number) {
    static constexpr std::array<std::string_view, 13> WORDS{
        "zero",  "one",   "two",  "three", "four",   "five",  "six",
        "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    return number < WORDS.size() ? std::string(WORDS[number]) : std::to_string(number);
}

py::object error_object(const ExchangeError& error, const std::string& message) {
    py::object instance = py::handle(exchange_error_type)(to_string(error));
    instance.attr("index") = error.index();
    instance.attr("name") = error.name();
    instance.attr("value") = payload(error);
    instance.attr("message") = message;
    return instance;
}

void register_errors(py::module_& module) {
    // Made once: the classes outlive any module object that holds them.
    static const std::string exchange_doc = exchange_error_doc();
    exchange_error_type = PyErr_NewExceptionWithDoc(
        "zarn_exchange.ExchangeError", exchange_doc.c_str(), PyExc_ValueError, nullptr);
    topology_error_type = PyErr_NewExceptionWithDoc(
        "zarn_exchange.TopologyError",
        "Refusal of a table by Topology.from_table: the first entry that breaks a rule.\n\n"
        "reason: TopologyError.Reason.BeyondReach (the physical tile is beyond the\n"
        "    exchange's reach), TopologyError.Reason.Repeated (an earlier entry\n"
        "    gives the same physical tile) or TopologyError.Reason.NoTiles (the table\n"
        "    is empty).\n"
        "index: the entry, that is the logical tile it places (0 for NoTiles).\n"
        "physical: the entry's value (0 for NoTiles).\n"
        "first_index: for Repeated the earlier entry, else index.",
        PyExc_ValueError, nullptr);
    if (exchange_error_type == nullptr || topology_error_type == nullptr) {
        throw py::error_already_set();
    }
    module.attr("ExchangeError") = py::handle(exchange_error_type);
    module.attr("TopologyError") = py::handle(topology_error_type);
    // The variants' names by index, then PLANNED_NAME: the bulk calls mark a
    // request that is not refused with -1, and ERROR_NAMES[-1] (numpy's
    // fancy indexing alike) must not name a variant for it.
    py::tuple names(VARIANT_NAMES.size() + 1);
    for (std::size_t i = 0; i < VARIANT_NAMES.size(); ++i) {
        names[i] = VARIANT_NAMES[i];
    }
    names[VARIANT_NAMES.size()] = PLANNED_NAME;
    add_constant(module, "ERROR_NAMES", names,
                 "The name of each ExchangeError variant by its index, then '" +
                     std::string(PLANNED_NAME) +
                     "'\n(ERROR_NAMES[-1]) for the -1 of the bulk calls' errors.");
    // For the tests that hold the stubs to the variants.
    module.attr("_ERROR_PAYLOADS") = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return py::make_tuple(
            payload_type<std::variant_alternative_t<I, ExchangeError::Variant>>()...);
    }(std::make_index_sequence<ExchangeError::VARIANT_COUNT>{});

    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const Refused& refused) {
            const py::object instance = error_object(refused.error, refused.message);
            PyErr_SetObject(exchange_error_type, instance.ptr());
        } catch (const TableRefused& refused) {
            const py::object instance = py::handle(topology_error_type)(to_string(refused.error));
            instance.attr("reason") = py::cast(refused.error.reason);
            instance.attr("index") = refused.error.index;
            instance.attr("physical") = refused.error.physical;
            instance.attr("first_index") = refused.error.first_index;
            PyErr_SetObject(topology_error_type, instance.ptr());
        }
    });

    py::handle(topology_error_type).attr("Reason") = register_enum<TopologyError::Reason>(
        "TopologyError.Reason", "Why a table was refused.",
        {{"BeyondReach", TopologyError::Reason::BeyondReach,
          "The physical tile is not within the exchange's reach."},
         {"Repeated", TopologyError::Reason::Repeated,
          "An earlier entry gives the same physical tile."},
         {"NoTiles", TopologyError::Reason::NoTiles, "The table is empty."}});
}

}  // namespace zarn_exchange::python
