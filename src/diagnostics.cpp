#include "zarn_exchange/diagnostics.hpp"

#include <mutex>
#include <utility>

namespace zarn_exchange::diagnostics {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): one level for the process
std::atomic<Level> detail::max_level{Level::Off};

namespace {

// Guards the installed sink. Taken only on paths that the level admits, and
// when a sink is installed or removed.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): one sink for the process
std::mutex sink_mutex;
std::shared_ptr<Sink> current_sink;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

void install_sink(std::shared_ptr<Sink> sink) noexcept {
    const Level level = sink ? sink->max_level() : Level::Off;
    std::shared_ptr<Sink> replaced;
    {
        const std::lock_guard lock(sink_mutex);
        replaced = std::exchange(current_sink, std::move(sink));
        detail::max_level.store(level, std::memory_order_relaxed);
    }
    // `replaced` is released here, outside the lock: its destructor may log.
}

void remove_sink() noexcept { install_sink(nullptr); }

std::shared_ptr<Sink> installed_sink() noexcept {
    const std::lock_guard lock(sink_mutex);
    return current_sink;
}

std::shared_ptr<Sink> sink_for(const Metadata& metadata) noexcept {
    std::shared_ptr<Sink> sink = installed_sink();
    if (sink && sink->enabled(metadata)) {
        return sink;
    }
    return nullptr;
}

}  // namespace zarn_exchange::diagnostics
