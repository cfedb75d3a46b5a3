#include "zarn_exchange/diagnostics.hpp"

#include <utility>

#ifndef ZARN_EXCHANGE_NO_THREADS
#include <mutex>
#endif

namespace zarn_exchange::diagnostics {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): one level for the process
std::atomic<Level> detail::max_level{Level::Off};

namespace {

// Guards the installed sink. Taken only on paths that the level admits, and
// when a sink is installed or removed.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): one sink for the process
#ifdef ZARN_EXCHANGE_NO_THREADS
// A build without threads (the WebAssembly module) has one caller at a time,
// and its standard library no mutex: there is nothing to guard.
struct SinkLock {};
[[nodiscard]] SinkLock lock_sink() noexcept { return {}; }
#else
std::mutex sink_mutex;
[[nodiscard]] std::lock_guard<std::mutex> lock_sink() noexcept {
    return std::lock_guard(sink_mutex);
}
#endif
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// The installed sink, made on first use: a program that never installs one
// or asks for it has nothing to construct, register or destroy at exit.
std::shared_ptr<Sink>& current_sink() noexcept {
    static std::shared_ptr<Sink> installed;
    return installed;
}

}  // namespace

void install_sink(std::shared_ptr<Sink> sink) noexcept {
    const Level level = sink ? sink->max_level() : Level::Off;
    std::shared_ptr<Sink> replaced;
    {
        [[maybe_unused]] const auto lock = lock_sink();
        replaced = std::exchange(current_sink(), std::move(sink));
        detail::max_level.store(level, std::memory_order_relaxed);
    }
    // `replaced` is released here, outside the lock: its destructor may log.
}

void remove_sink() noexcept { install_sink(nullptr); }

std::shared_ptr<Sink> installed_sink() noexcept {
    [[maybe_unused]] const auto lock = lock_sink();
    return current_sink();
}

std::shared_ptr<Sink> sink_for(const Metadata& metadata) noexcept {
    std::shared_ptr<Sink> sink = installed_sink();
    if (sink && sink->enabled(metadata)) {
        return sink;
    }
    return nullptr;
}

}  // namespace zarn_exchange::diagnostics
