// The word encoders and decoder, and the route functions of two physical
// tiles.
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "arguments.hpp"
#include "bindings.hpp"
#include "render/refusal.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange::python {
namespace {

namespace zx = zarn_exchange;

// "count_minus_one 0..63, direction 0..7, base_word 0..262143": the operands
// of a format in its encoder's order, each with the values its field holds.
std::string operand_ranges(const zx::WordLayout& layout) {
    // The upper end of each range is the operand's max(), so a 6-bit field reads as 0 to 63. A
    // layout without operands gives an empty string.
    std::string text;
    for (std::size_t i = 0; i < layout.operand_count; ++i) {
        text += i == 0 ? "" : ", ";
        text += layout.operands[i].name;
        text += ' ' + doc_range(0, layout.operands[i].max());
    }
    return text;
}

// "a 7 bits, b 1 bit, c 18 bits": how wide each operand's field is.
std::string operand_widths(const zx::WordLayout& layout) {
    std::string text;
    for (std::size_t i = 0; i < layout.operand_count; ++i) {
        // The width is read off the largest value the field holds: a maximum of 63 gives 6 bits,
        // and a maximum of 1 gives 1, the one case worded "bit".
        const auto width = static_cast<int>(std::bit_width(layout.operands[i].max()));
        text += i == 0 ? "" : ", ";
        text += layout.operands[i].name;
        text += ' ' + std::to_string(width) + (width == 1 ? " bit" : " bits");
    }
    return text;
}

// The docstring of an encoder that cannot fail: it keeps the low bits of each
// operand and drops the rest, shown by `example`.
std::string dropping_doc(std::string_view what, const zx::WordLayout& layout,
                         std::string_view example) {
    // `what` comes without its full stop, which is added here, and `example` must bring its own
    // indentation and line ends. The import line is supplied here, so an example starts at its
    // first call.
    return std::string(what) +
           ".\n\nKeeps the low bits of each operand, as many as its field holds, and drops the\n"
           "rest without a word, as the library does. Fields: " +
           operand_widths(layout) + ".\n\n    >>> import zarn_exchange as zx\n" +
           std::string(example);
}

}  // namespace

// Adds the functions and the DecodedWord class to `m`. Docstrings built at run time are passed as
// c_str() of a temporary; that is enough because pybind11 copies the text while def() runs. Each
// argument's name stands twice, in the wrapper type of the lambda's parameter and in py::arg, and
// the two must be changed together.
void register_words(py::module_& m) {
    // ---- Free functions ----
    m.def(
        "k410_logical_to_physical",
        [](Tile<"logical"> logical) { return zx::k410_logical_to_physical(logical.value); },
        py::arg("logical"),
        ("The physical tile of a logical tile on the K410 layout.\n\nDefined for " +
         doc_range(0, std::numeric_limits<std::uint16_t>::max()) + ", but from " +
         std::to_string(zx::K410_TILES) +
         " on its results are no tiles of the layout:\neach repeats the tile of a lower logical "
         "tile or lies beyond " +
         std::to_string(zx::K410_TILES - 1) +
         ".\n\n"
         "    >>> import zarn_exchange as zx\n"
         "    >>> zx.k410_logical_to_physical(2), zx.k410_logical_to_physical(1472)\n"
         "    (64, 64)\n"
         "    >>> zx.k410_logical_to_physical(65535)\n"
         "    3810\n")
            .c_str());
    m.def(
        "validate_count",
        [](Word<"count"> count) {
            // The lambda returns nothing, so Python sees None on success. The refusal text is
            // built from the count itself, which is why the inner lambda captures it.
            value_or_raise(zx::validate_count(count.value),
                           [&](const ExchangeError&) { return tool::count_refusal(count.value); });
        },
        py::arg("count"),
        ("Returns None for a count of " + std::to_string(zx::MIN_COUNT) + " to " +
         std::to_string(zx::MAX_COUNT) + "; raises ExchangeError Count otherwise.")
            .c_str());
    // The example passes 56 and then 56 with bit 19 set as well (524288 is 2 to the 19th); both
    // give the same word because that bit lies above the field.
    m.def(
        "delay", [](Word<"cycles"> cycles) { return zx::delay(cycles.value); }, py::arg("cycles"),
        dropping_doc("The delay word", zx::DELAY_LAYOUT,
                     "    >>> hex(zx.delay(56)), hex(zx.delay(524288 + 56))\n"
                     "    ('0x40a00038', '0x40a00038')\n")
            .c_str());
    // In the second call of the example each operand has one bit just above its field: 128 for the
    // 7 bits of `a`, 2 for the single bit of `b` and 0x40000 for the 18 bits of `c`. All three
    // vanish from the word.
    m.def(
        "delay_pic",
        [](Word<"a"> a, Word<"b"> b, Word<"c"> c) {
            return zx::delay_pic(a.value, b.value, c.value);
        },
        py::arg("a"), py::arg("b"), py::arg("c"),
        dropping_doc(
            "The delay-pic word", zx::DELAY_PIC_LAYOUT,
            "    >>> hex(zx.delay_pic(95, 0, 0)), hex(zx.delay_pic(95 + 128, 2, 0x40000))\n"
            "    ('0x62f80000', '0x62f80000')\n")
            .c_str());
    m.def(
        "delay_xpic",
        [](Word<"a"> a, Word<"b"> b, Word<"c"> c) {
            return zx::delay_xpic(a.value, b.value, c.value);
        },
        py::arg("a"), py::arg("b"), py::arg("c"),
        dropping_doc(
            "The delay-xpic word", zx::DELAY_XPIC_LAYOUT,
            "    >>> hex(zx.delay_xpic(112, 0, 0)), hex(zx.delay_xpic(112 + 4096, 2, 8192))\n"
            "    ('0x641c0000', '0x641c0000')\n")
            .c_str());
    m.def(
        "send_off",
        [](Word<"count_minus_one"> count_minus_one, Word<"direction"> direction,
           Word<"base_word"> base_word) {
            return zx::send_off(count_minus_one.value, direction.value, base_word.value);
        },
        py::arg("count_minus_one"), py::arg("direction"), py::arg("base_word"),
        dropping_doc(
            "The send-off word", zx::SEND_OFF_LAYOUT,
            "    >>> hex(zx.send_off(64, 2, 0)), hex(zx.send_off(64 + 4096, 2 + 8, 2048))\n"
            "    ('0x70004002', '0x70004002')\n")
            .c_str());
    // Unlike the encoders above, this one refuses an operand that is too large instead of dropping
    // its high bits.
    m.def(
        "encode_send",
        [](Word<"count_minus_one"> count_minus_one, Word<"direction"> direction,
           Word<"base_word"> base_word) {
            return value_or_raise(
                zx::encode_send(count_minus_one.value, direction.value, base_word.value),
                [](const ExchangeError&) {
                    // The message lists the ranges of all operands and does not say which one was
                    // too large. It takes them from the same layout as the docstring, so the two
                    // agree.
                    return "an operand of the send word does not fit its field (" +
                           operand_ranges(zx::SEND_LAYOUT) + ")";
                });
        },
        py::arg("count_minus_one"), py::arg("direction"), py::arg("base_word"),
        ("The send word; raises ExchangeError Schedule(\"send instruction operand\") when an\n"
         "operand does not fit its field (" +
         operand_ranges(zx::SEND_LAYOUT) + ").")
            .c_str());
    m.def(
        "route_displacement",
        [](Word<"source"> source, Word<"destination"> destination) {
            return zx::route_displacement(source.value, destination.value);
        },
        py::arg("source"), py::arg("destination"),
        "The signed displacement between two physical tiles; never 0.");
    m.def(
        "direction",
        [](Word<"source"> source, Word<"destination"> destination) {
            return zx::direction(source.value, destination.value);
        },
        py::arg("source"), py::arg("destination"),
        "The direction code between two physical tiles: 1 for a positive displacement, else 2.");
    m.def(
        "time_to_mux",
        [](Word<"source"> source, Word<"destination"> destination) {
            return zx::time_to_mux(source.value, destination.value);
        },
        py::arg("source"), py::arg("destination"), "The mux time between two physical tiles.");

    // No constructor is bound, so Python code gets a DecodedWord from decode_word or by unpickling
    // one, and its attributes are read-only.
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
                // A new dict is built on each access, so changing it does not change the
                // DecodedWord. Python dicts keep insertion order, which is what puts the operands
                // in the encoder's order.
                py::dict fields;
                // A format without a layout gives a null pointer here and leaves the dict empty.
                if (const zx::WordLayout* layout = zx::word_layout(d.format)) {
                    for (std::size_t i = 0; i < layout->operand_count; ++i) {
                        const zx::OperandLayout& operand = layout->operands[i];
                        // The name is passed with its length, so it need not end in a null
                        // character. The value is widened to 64 bits before the offset is added,
                        // so a large operand cannot wrap: a count_minus_one of 63 is shown as 64
                        // words.
                        fields[py::str(operand.shown_name.data(), operand.shown_name.size())] =
                            std::int64_t{d.*(operand.member)} + operand.shown_offset;
                    }
                }
                return fields;
            },
            "The operands by name, in the encoder's order, as str() and the tool show them: a\n"
            "count as `words`, the number of words sent (the encoder's count_minus_one + 1);\n"
            "empty for opening, closing and data.")
        .def(py::self == py::self)
        .def(
            "__str__",
            [](const zx::DecodedWord& d) { return std::string(zx::format_decoded_word(d).view()); })
        .def("__repr__",
             [](const zx::DecodedWord& d) {
                 // The same text as str(), in angle brackets, so the two cannot drift apart.
                 return "<DecodedWord " + std::string(zx::format_decoded_word(d).view()) + ">";
             })
        .def(py::pickle([](const zx::DecodedWord& d) { return py::make_tuple(d.word); },
                        [](const py::tuple& state) {
                            // Only the word is pickled; the format and operands are worked out
                            // again by decoding it, so they always match the word.
                            return zx::decode_word(state[0].cast<std::uint32_t>());
                        }));
    // Bound after the DecodedWord class, so that the signature pybind11 writes into the docstring
    // can name the Python type it returns.
    m.def(
        "decode_word", [](Word<"word"> word) { return zx::decode_word(word.value); },
        py::arg("word"), "The format and operands of any 32-bit word.");
}

}  // namespace zarn_exchange::python
