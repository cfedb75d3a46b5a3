/// @file
/// The one error type of the library: every fallible operation returns its
/// value or exactly one ExchangeError, passed on unchanged by its callers.
#pragma once

#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "zarn_exchange/detail/export.hpp"

namespace zarn_exchange {

namespace detail {

/// A field of an error's payload: its name, empty for the single unnamed
/// field that renders as `Name(value)`, and where it is held.
template <typename Member>
struct PayloadField {
    std::string_view name;
    Member member;
};

template <typename Member>
[[nodiscard]] constexpr PayloadField<Member> payload_field(std::string_view name,
                                                           Member member) noexcept {
    return {name, member};
}

template <typename Alternative, typename Variant>
struct is_alternative;
template <typename Alternative, typename... Alternatives>
struct is_alternative<Alternative, std::variant<Alternatives...>>
    : std::disjunction<std::is_same<Alternative, Alternatives>...> {};

template <typename Alternative, typename Variant>
struct alternative_index;
template <typename Alternative, typename... Alternatives>
struct alternative_index<Alternative, std::variant<Alternatives...>> {
    static constexpr std::size_t value = [] {
        constexpr std::array<bool, sizeof...(Alternatives)> matches{
            std::is_same_v<Alternative, Alternatives>...};
        std::size_t index = 0;
        while (!matches[index]) {
            ++index;
        }
        return index;
    }();
};

}  // namespace detail

/// An error: one of the variants below, with its payload.
///
/// Each variant names itself and lists its payload's fields, from which
/// its rendering, its index and the Python package's view of it all
/// follow: no field renders as `Name`, one unnamed field as
/// `Name(value)`, named fields as `Name { field: value, ... }`.
class ExchangeError {
public:
    /// A logical tile past the end of the topology's table.
    struct Tile {
        static constexpr std::string_view NAME = "Tile";  ///< the variant's name
        std::uint16_t logical;  ///< the logical tile that was asked for
        /// The payload's one field, unnamed.
        static constexpr std::tuple FIELDS{detail::payload_field("", &Tile::logical)};
        /// Equal when the payloads are.
        friend constexpr bool operator==(const Tile&, const Tile&) = default;
    };
    /// A transfer from a logical tile to itself.
    struct DuplicateTile {
        static constexpr std::string_view NAME = "DuplicateTile";  ///< the variant's name
        static constexpr std::tuple<> FIELDS{};                     ///< no payload
        /// Always equal: there is no payload.
        friend constexpr bool operator==(const DuplicateTile&, const DuplicateTile&) = default;
    };
    /// A word count outside MIN_COUNT to MAX_COUNT.
    struct Count {
        static constexpr std::string_view NAME = "Count";  ///< the variant's name
        std::uint32_t count;  ///< the refused word count, unchanged
        /// The payload's one field, unnamed.
        static constexpr std::tuple FIELDS{detail::payload_field("", &Count::count)};
        /// Equal when the payloads are.
        friend constexpr bool operator==(const Count&, const Count&) = default;
    };
    /// No operation of the library gives it: it belongs to the type.
    struct ReceiverSet {
        static constexpr std::string_view NAME = "ReceiverSet";  ///< the variant's name
        static constexpr std::tuple<> FIELDS{};                   ///< no payload
        /// Always equal: there is no payload.
        friend constexpr bool operator==(const ReceiverSet&, const ReceiverSet&) = default;
    };
    /// A scheduling quantity of the plan that does not fit.
    struct Schedule {
        static constexpr std::string_view NAME = "Schedule";  ///< the variant's name
        /// A constant text that outlives the error: the error neither copies
        /// nor owns it. Use SEND_INSTRUCTION_OPERAND or SENDER_DELAY.
        std::string_view quantity;
        /// The payload's one field, unnamed.
        static constexpr std::tuple FIELDS{detail::payload_field("", &Schedule::quantity)};
        /// Equal when the texts are.
        friend constexpr bool operator==(const Schedule&, const Schedule&) = default;
    };
    /// No operation of the library gives it: it belongs to the type.
    struct PlanOffsetRange {
        static constexpr std::string_view NAME = "PlanOffsetRange";  ///< the variant's name
        std::uint32_t cycles;   ///< the first field, `cycles`
        std::uint32_t maximum;  ///< the second field, `maximum`
        /// The payload's two fields, named.
        static constexpr std::tuple FIELDS{
            detail::payload_field("cycles", &PlanOffsetRange::cycles),
            detail::payload_field("maximum", &PlanOffsetRange::maximum)};
        /// Equal when both fields are.
        friend constexpr bool operator==(const PlanOffsetRange&, const PlanOffsetRange&) = default;
    };
    /// No operation of the library gives it: it belongs to the type.
    struct Address {
        static constexpr std::string_view NAME = "Address";  ///< the variant's name
        std::uint32_t address;  ///< the address
        /// The payload's one field, unnamed.
        static constexpr std::tuple FIELDS{detail::payload_field("", &Address::address)};
        /// Equal when the payloads are.
        friend constexpr bool operator==(const Address&, const Address&) = default;
    };
    /// No operation of the library gives it: it belongs to the type.
    struct HostPacket {
        static constexpr std::string_view NAME = "HostPacket";  ///< the variant's name
        static constexpr std::tuple<> FIELDS{};                  ///< no payload
        /// Always equal: there is no payload.
        friend constexpr bool operator==(const HostPacket&, const HostPacket&) = default;
    };

    /// The variants in their declared order: the one list of them. A
    /// variant's index is its place here.
    using Variant = std::variant<Tile, DuplicateTile, Count, ReceiverSet, Schedule, PlanOffsetRange,
                                 Address, HostPacket>;
    /// The number of variants: 8.
    static constexpr std::size_t VARIANT_COUNT = std::variant_size_v<Variant>;

    /// The index of a variant, as index() gives it for an error of it.
    template <typename Payload>
    static constexpr std::size_t INDEX_OF = detail::alternative_index<Payload, Variant>::value;

    /// The two scheduling quantities that can fail to fit.
    ///@{
    static constexpr std::string_view SEND_INSTRUCTION_OPERAND = "send instruction operand";
    static constexpr std::string_view SENDER_DELAY = "sender delay";
    ///@}

    /// Implicit, so that `std::unexpected(ExchangeError::Count{0})` and
    /// `error == ExchangeError::DuplicateTile{}` read naturally.
    template <typename Payload>
        requires detail::is_alternative<Payload, Variant>::value
    constexpr ExchangeError(Payload payload) noexcept : value_(payload) {}

    /// The variant's place in the declaration: 0 for Tile, 7 for HostPacket.
    [[nodiscard]] constexpr std::size_t index() const noexcept { return value_.index(); }

    /// The variant's name as declared: "Tile", "DuplicateTile", ...
    [[nodiscard]] constexpr std::string_view name() const noexcept {
        return std::visit([](const auto& payload) { return payload.NAME; }, value_);
    }

    /// Whether the error is that variant.
    template <typename Payload>
    [[nodiscard]] constexpr bool is() const noexcept {
        return std::holds_alternative<Payload>(value_);
    }

    /// The payload when the error is that variant, otherwise nullptr.
    template <typename Payload>
    [[nodiscard]] constexpr const Payload* get_if() const noexcept {
        return std::get_if<Payload>(&value_);
    }

    /// The variant with its payload, for std::visit.
    [[nodiscard]] constexpr const Variant& variant() const noexcept { return value_; }

    /// Equal when both are the same variant with equal payloads.
    friend constexpr bool operator==(const ExchangeError&, const ExchangeError&) = default;

private:
    Variant value_;
};

/// The names of the variants, by index.
inline constexpr std::array<std::string_view, ExchangeError::VARIANT_COUNT> VARIANT_NAMES =
    []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, ExchangeError::VARIANT_COUNT>{
            std::variant_alternative_t<I, ExchangeError::Variant>::NAME...};
    }(std::make_index_sequence<ExchangeError::VARIANT_COUNT>{});

/// Calls `visit(payload, field...)` with each field's name and value, in the
/// order the variant lists them: how the renderings and the bindings take an
/// error apart without naming its variants.
template <typename Visit>
constexpr decltype(auto) visit_fields(const ExchangeError& error, Visit&& visit) {
    return std::visit(
        [&visit](const auto& payload) -> decltype(auto) {
            return std::apply(
                [&](const auto&... field) -> decltype(auto) {
                    return visit(payload, std::pair{field.name, payload.*(field.member)}...);
                },
                std::remove_cvref_t<decltype(payload)>::FIELDS);
        },
        error.variant());
}

/// The debug rendering: `Tile(1472)`, `DuplicateTile`, `Schedule("sender delay")`,
/// `PlanOffsetRange { cycles: 70, maximum: 64 }`. The stream's state tells
/// whether it accepted all of the text.
ZARN_EXCHANGE_API std::ostream& operator<<(std::ostream& out, const ExchangeError& error);

/// The debug rendering as a string.
[[nodiscard]] ZARN_EXCHANGE_API std::string to_string(const ExchangeError& error);

}  // namespace zarn_exchange

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
