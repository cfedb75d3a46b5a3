// The word encoders and decoder, and the route functions of two physical
// tiles.
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <string>

#include "arguments.hpp"
#include "bindings.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange::python {
namespace {

namespace zx = zarn_exchange;

// "count_minus_one 0..63, direction 0..7, base_word 0..262143": the operands
// of a format in its encoder's order, each with the values its field holds.
std::string operand_ranges(const zx::WordLayout& layout) {
    std::string text;
    for (std::size_t i = 0; i < layout.operand_count; ++i) {
        text += i == 0 ? "" : ", ";
        text += layout.operands[i].name;
        text += ' ' + doc_range(0, layout.operands[i].max());
    }
    return text;
}

}  // namespace

void register_words(py::module_& m) {
    // ---- Free functions ----
    m.def(
        "k410_logical_to_physical",
        [](Tile logical) { return zx::k410_logical_to_physical(logical.value); },
        py::arg("logical"),
        ("The physical tile of a logical tile on the K410 layout; defined for " +
         doc_range(0, std::numeric_limits<std::uint16_t>::max()) + ".")
            .c_str());
    m.def(
        "validate_count", [](Word count) { value_or_raise(zx::validate_count(count.value)); },
        py::arg("count"),
        ("Returns None for a count of " + std::to_string(zx::MIN_COUNT) + " to " +
         std::to_string(zx::MAX_COUNT) + "; raises ExchangeError Count otherwise.")
            .c_str());
    m.def(
        "delay", [](Word cycles) { return zx::delay(cycles.value); }, py::arg("cycles"),
        ("The delay word: bits beyond the " +
         std::to_string(zx::DELAY_LAYOUT.operands[0].fields[0].width) + "-bit field are dropped.")
            .c_str());
    m.def(
        "delay_pic",
        [](Word a, Word b, Word c) { return zx::delay_pic(a.value, b.value, c.value); },
        py::arg("a"), py::arg("b"), py::arg("c"),
        "The delay-pic word: bits beyond each field are dropped.");
    m.def(
        "delay_xpic",
        [](Word a, Word b, Word c) { return zx::delay_xpic(a.value, b.value, c.value); },
        py::arg("a"), py::arg("b"), py::arg("c"),
        "The delay-xpic word: bits beyond each field are dropped.");
    m.def(
        "send_off",
        [](Word count_minus_one, Word direction, Word base_word) {
            return zx::send_off(count_minus_one.value, direction.value, base_word.value);
        },
        py::arg("count_minus_one"), py::arg("direction"), py::arg("base_word"),
        "The send-off word: bits beyond each field are dropped.");
    m.def(
        "encode_send",
        [](Word count_minus_one, Word direction, Word base_word) {
            return value_or_raise(
                zx::encode_send(count_minus_one.value, direction.value, base_word.value));
        },
        py::arg("count_minus_one"), py::arg("direction"), py::arg("base_word"),
        ("The send word; raises ExchangeError Schedule(\"send instruction operand\") when an\n"
         "operand does not fit its field (" +
         operand_ranges(zx::SEND_LAYOUT) + ").")
            .c_str());
    m.def(
        "route_displacement",
        [](Word source, Word destination) {
            return zx::route_displacement(source.value, destination.value);
        },
        py::arg("source"), py::arg("destination"),
        "The signed displacement between two physical tiles; never 0.");
    m.def(
        "direction",
        [](Word source, Word destination) {
            return zx::direction(source.value, destination.value);
        },
        py::arg("source"), py::arg("destination"),
        "The direction code between two physical tiles: 1 for a positive displacement, else 2.");
    m.def(
        "time_to_mux",
        [](Word source, Word destination) {
            return zx::time_to_mux(source.value, destination.value);
        },
        py::arg("source"), py::arg("destination"), "The mux time between two physical tiles.");

    py::class_<zx::DecodedWord>(m, "DecodedWord",
                                "A word and what it reads as: its format and operands.")
        .def_readonly("word", &zx::DecodedWord::word, "The word.")
        .def_property_readonly(
            "format",
            [](const zx::DecodedWord& d) { return std::string(zx::format_name(d.format)); },
            "The format's name: opening, closing, delay, delay_pic, delay_xpic, send, send_off or data.")
        .def_property_readonly(
            "fields",
            [](const zx::DecodedWord& d) {
                py::dict fields;
                if (const zx::WordLayout* layout = zx::word_layout(d.format)) {
                    for (std::size_t i = 0; i < layout->operand_count; ++i) {
                        const zx::OperandLayout& operand = layout->operands[i];
                        fields[py::str(operand.name.data(), operand.name.size())] =
                            d.*(operand.member);
                    }
                }
                return fields;
            },
            "The operands, by name in the encoder's order (empty for opening, closing and data).")
        .def(py::self == py::self)
        .def(
            "__str__",
            [](const zx::DecodedWord& d) { return std::string(zx::format_decoded_word(d).view()); })
        .def("__repr__", [](const zx::DecodedWord& d) {
            return "<DecodedWord " + std::string(zx::format_decoded_word(d).view()) + ">";
        });
    m.def(
        "decode_word", [](Word word) { return zx::decode_word(word.value); }, py::arg("word"),
        "The format and operands of any 32-bit word.");
}

}  // namespace zarn_exchange::python
