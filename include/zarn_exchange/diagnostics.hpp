/// @file
/// A small structured diagnostics facility: events with a level, a target, a
/// message and named unsigned fields, offered to one installable sink.
///
/// The global maximum level starts at Level::Off and follows the installed
/// sink. Code that offers an event first tests the level with one relaxed
/// atomic load and builds nothing unless the level and then the sink admit it:
///
///     if (diagnostics::level_enabled(Level::Debug)) {
///         if (auto sink = diagnostics::sink_for({Level::Debug, "zarn_exchange"})) {
///             ... build the fields, then sink->record(event);
///         }
///     }
#pragma once

#include "zarn_exchange/detail/language.hpp"
#ifdef ZARN_EXCHANGE_LANGUAGE_SUPPORTED

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "zarn_exchange/detail/export.hpp"

/// The diagnostics facility: levels, events and the one installed sink.
namespace zarn_exchange::diagnostics {

/// Ordered from silent to most verbose: a level admits every level at or below it.
enum class Level : std::uint8_t {
    Off,    ///< admits no event
    Error,  ///< failures
    Warn,   ///< what may be wrong
    Info,   ///< what happened, in brief
    Debug,  ///< what happened in detail: the planner's event for each plan
    Trace,  ///< everything
};

/// The names of the levels, in the order of Level: "OFF", "ERROR", "WARN",
/// "INFO", "DEBUG", "TRACE".
inline constexpr std::array<std::string_view, 6> LEVEL_NAMES{"OFF",  "ERROR", "WARN",
                                                             "INFO", "DEBUG", "TRACE"};
static_assert(static_cast<std::size_t>(Level::Trace) + 1 == LEVEL_NAMES.size());

/// The level's entry in LEVEL_NAMES; "?" for a value past Trace.
[[nodiscard]] constexpr std::string_view level_name(Level level) noexcept {
    const auto index = static_cast<std::size_t>(level);
    return index < LEVEL_NAMES.size() ? LEVEL_NAMES[index] : "?";
}

/// A named unsigned value of an event.
struct Field {
    std::string_view name;  ///< the field's name
    std::uint64_t value;    ///< its value
    /// Equal when both members are.
    friend constexpr bool operator==(const Field&, const Field&) = default;
};

/// What is known of an event before it is built.
struct Metadata {
    Level level;              ///< the event's level
    std::string_view target;  ///< what offers it, such as "zarn_exchange"
};

/// Valid only for the duration of Sink::record: copy what must outlive it.
struct Event {
    Level level;                    ///< as in Metadata
    std::string_view target;        ///< as in Metadata
    std::string_view message;       ///< what happened
    std::span<const Field> fields;  ///< its values, by name
};

/// Where events go: the installed sink is offered every event its level admits.
class Sink {
public:
    Sink() = default;
    /// Not copyable: a sink is shared, through std::shared_ptr.
    ///@{
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ///@}
    virtual ~Sink() = default;

    /// The most verbose level this sink wants; installing it sets the global
    /// maximum level to this.
    [[nodiscard]] virtual Level max_level() const noexcept = 0;

    /// Asked before an event is built. The default admits every event at or
    /// below max_level().
    [[nodiscard]] virtual bool enabled(const Metadata& metadata) const noexcept {
        return metadata.level != Level::Off && metadata.level <= max_level();
    }

    /// Called from whatever thread made the event, possibly from several at
    /// once. Must not throw.
    virtual void record(const Event& event) noexcept = 0;
};

namespace detail {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): one level for the process
extern ZARN_EXCHANGE_API std::atomic<Level> max_level;
}  // namespace detail

/// The global maximum level: Level::Off while no sink is installed.
[[nodiscard]] inline Level max_level() noexcept {
    return detail::max_level.load(std::memory_order_relaxed);
}

/// One relaxed atomic load and a compare.
[[nodiscard]] inline bool level_enabled(Level level) noexcept {
    return level <= detail::max_level.load(std::memory_order_relaxed) && level != Level::Off;
}

/// Installs `sink` in place of any installed one and sets the global maximum
/// level to what it asks for; a null sink removes it. Thread-safe: a sink being
/// replaced stays alive until the last event handed to it has been recorded.
ZARN_EXCHANGE_API void install_sink(std::shared_ptr<Sink> sink) noexcept;

/// Removes the installed sink and puts the level back to Level::Off.
ZARN_EXCHANGE_API void remove_sink() noexcept;

/// The installed sink, or null.
[[nodiscard]] ZARN_EXCHANGE_API std::shared_ptr<Sink> installed_sink() noexcept;

/// The installed sink when it admits events with this metadata, or null.
[[nodiscard]] ZARN_EXCHANGE_API std::shared_ptr<Sink> sink_for(const Metadata& metadata) noexcept;

/// Installs a sink for the lifetime of the guard, then puts back the sink that
/// was installed before (or none).
class ScopedSink {
public:
    /// Installs `sink`, keeping the sink installed before.
    explicit ScopedSink(std::shared_ptr<Sink> sink) noexcept : previous_(installed_sink()) {
        install_sink(std::move(sink));
    }
    /// Not copyable: one guard puts back one sink.
    ///@{
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;
    ///@}
    /// Puts back the sink installed before.
    ~ScopedSink() { install_sink(std::move(previous_)); }

private:
    std::shared_ptr<Sink> previous_;
};

}  // namespace zarn_exchange::diagnostics

#endif  // ZARN_EXCHANGE_LANGUAGE_SUPPORTED
