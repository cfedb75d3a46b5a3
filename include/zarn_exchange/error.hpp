// The one error type of the library: every fallible operation returns its
// value or exactly one ExchangeError, passed on unchanged by its callers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace zarn_exchange {

class ExchangeError {
public:
    // The variants, in their declared order; Kind numbers them the same way.
    struct Tile {
        std::uint16_t logical;  // the logical tile that was asked for
        friend constexpr bool operator==(const Tile&, const Tile&) = default;
    };
    struct DuplicateTile {
        friend constexpr bool operator==(const DuplicateTile&, const DuplicateTile&) = default;
    };
    struct Count {
        std::uint32_t count;  // the refused word count, unchanged
        friend constexpr bool operator==(const Count&, const Count&) = default;
    };
    struct ReceiverSet {
        friend constexpr bool operator==(const ReceiverSet&, const ReceiverSet&) = default;
    };
    struct Schedule {
        // A constant text that outlives the error: the error neither copies
        // nor owns it. Use SEND_INSTRUCTION_OPERAND or SENDER_DELAY.
        std::string_view quantity;
        friend constexpr bool operator==(const Schedule&, const Schedule&) = default;
    };
    struct PlanOffsetRange {
        std::uint32_t cycles;
        std::uint32_t maximum;
        friend constexpr bool operator==(const PlanOffsetRange&, const PlanOffsetRange&) = default;
    };
    struct Address {
        std::uint32_t address;
        friend constexpr bool operator==(const Address&, const Address&) = default;
    };
    struct HostPacket {
        friend constexpr bool operator==(const HostPacket&, const HostPacket&) = default;
    };

    enum class Kind : std::uint8_t {
        Tile,
        DuplicateTile,
        Count,
        ReceiverSet,
        Schedule,
        PlanOffsetRange,
        Address,
        HostPacket,
    };

    using Variant = std::variant<Tile, DuplicateTile, Count, ReceiverSet, Schedule, PlanOffsetRange,
                                 Address, HostPacket>;

    // The two scheduling quantities that can fail to fit.
    static constexpr std::string_view SEND_INSTRUCTION_OPERAND = "send instruction operand";
    static constexpr std::string_view SENDER_DELAY = "sender delay";

    // Implicit, so that `std::unexpected(ExchangeError::Count{0})` and
    // `error == ExchangeError::DuplicateTile{}` read naturally.
    template <typename Payload>
        requires(std::is_same_v<Payload, Tile> || std::is_same_v<Payload, DuplicateTile> ||
                 std::is_same_v<Payload, Count> || std::is_same_v<Payload, ReceiverSet> ||
                 std::is_same_v<Payload, Schedule> || std::is_same_v<Payload, PlanOffsetRange> ||
                 std::is_same_v<Payload, Address> || std::is_same_v<Payload, HostPacket>)
    constexpr ExchangeError(Payload payload) noexcept : value_(payload) {}

    [[nodiscard]] constexpr Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }

    template <typename Payload>
    [[nodiscard]] constexpr bool is() const noexcept {
        return std::holds_alternative<Payload>(value_);
    }

    // The payload when the error is that variant, otherwise nullptr.
    template <typename Payload>
    [[nodiscard]] constexpr const Payload* get_if() const noexcept {
        return std::get_if<Payload>(&value_);
    }

    [[nodiscard]] constexpr const Variant& variant() const noexcept { return value_; }

    friend constexpr bool operator==(const ExchangeError&, const ExchangeError&) = default;

private:
    Variant value_;
};

// The variant's name as declared: "Tile", "DuplicateTile", ...
[[nodiscard]] constexpr std::string_view kind_name(ExchangeError::Kind kind) noexcept {
    using enum ExchangeError::Kind;
    switch (kind) {
    case Tile: return "Tile";
    case DuplicateTile: return "DuplicateTile";
    case Count: return "Count";
    case ReceiverSet: return "ReceiverSet";
    case Schedule: return "Schedule";
    case PlanOffsetRange: return "PlanOffsetRange";
    case Address: return "Address";
    case HostPacket: return "HostPacket";
    }
    return "?";
}

// The debug rendering: `Tile(1472)`, `DuplicateTile`, `Schedule("sender delay")`,
// `PlanOffsetRange { cycles: 70, maximum: 64 }`. The stream's state tells
// whether it accepted all of the text.
std::ostream& operator<<(std::ostream& out, const ExchangeError& error);

[[nodiscard]] std::string to_string(const ExchangeError& error);

}  // namespace zarn_exchange
