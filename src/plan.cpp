// The planner: the checks of a request, the rows of its plan, its explanation
// and the timing of pairs. Allocates nothing and throws nothing, which the
// test of the units' undefined symbols holds it to.
#include <array>
#include <optional>

#include "zarn_exchange/diagnostics.hpp"
#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

// Turns a pair of logical tiles and a word count into a timing, a plan, a transfer with its placed
// tiles, a comparison or an explanation. Requests go through locate, which refuses equal tiles and
// looks up both physical ones. The planning calls reach it through check_request, which hands the
// count, the lookup, an observer and a build step to detail::checked_plan. The observer keeps what
// the checks find, and the build step writes the rows from the resulting timing. State lives in
// locals of each call, captured by reference, so the callbacks must run before that call returns.
constexpr diagnostics::Metadata PLAN_EVENT{diagnostics::Level::Debug, "zarn_exchange"};

// Kept out of line so that the planner's hot path holds only the level test.
[[gnu::cold, gnu::noinline]] void offer_plan_event(std::uint16_t sender_logical,
                                                   std::uint16_t receiver_logical,
                                                   std::uint32_t count) noexcept {
    // The level test in the caller does not promise a sink for this target, so an empty result is
    // normal and ends the offer quietly.
    const auto sink = diagnostics::sink_for(PLAN_EVENT);
    if (!sink) {
        return;
    }
    // A named local, so the fields outlive the call to record below; they are gone once this
    // function returns.
    const std::array fields{
        diagnostics::Field{"sender_logical", sender_logical},
        diagnostics::Field{"receiver_logical", receiver_logical},
        diagnostics::Field{"count", count},
    };
    sink->record(diagnostics::Event{
        .level = PLAN_EVENT.level,
        .target = PLAN_EVENT.target,
        .message = "assembled point-to-point exchange",
        .fields = fields,
    });
}

// Offered once nothing can fail any more, before the rows are built, so that
// a plan is built straight into the object that returns it.
void offer_plan_event_if_enabled(std::uint16_t sender_logical, std::uint16_t receiver_logical,
                                 std::uint32_t count) noexcept {
    if (diagnostics::level_enabled(diagnostics::Level::Debug)) [[unlikely]] {
        offer_plan_event(sender_logical, receiver_logical, count);
    }
}

// Keeps what the checks find, for an explanation.
struct Recorder {
    // Refers to the caller's explanation, which must outlive the recorder and already hold both
    // logical tiles, since place_tile reads them from it.
    PlanExplanation& explanation;
    void sender(std::uint16_t physical) noexcept {
        explanation.sender = place_tile(explanation.sender_logical, physical);
    }
    void receiver(std::uint16_t physical) noexcept {
        explanation.receiver = place_tile(explanation.receiver_logical, physical);
    }
    void timing(const Timing& timing) noexcept { explanation.timing = timing; }
};

// Keeps both physical tiles of a transfer as the checks find them.
struct TileKeeper {
    // Zero is only a placeholder and can also be a real physical tile, so these are meaningful
    // only after locate has succeeded.
    std::uint16_t sender_physical = 0;
    std::uint16_t receiver_physical = 0;
    void sender(std::uint16_t physical) noexcept { sender_physical = physical; }
    void receiver(std::uint16_t physical) noexcept { receiver_physical = physical; }
};

// Stores the words and the part each plays.
struct RoleWriter {
    detail::RowWriter words;
    PlanExplanation& explanation;
    template <WordRole Role>
    void sender(std::uint32_t word) noexcept {
        // The role is stored before the word is written, while the cursor still names the slot
        // that word will take.
        explanation.sender_roles[words.cursor] = Role;
        words.sender<Role>(word);
    }
    template <std::size_t At, WordRole Role>
    void receiver(std::uint32_t word) noexcept {
        // Receiver words have a fixed place known at compile time, so no cursor is involved and
        // the order of the calls does not matter.
        explanation.receiver_roles[At] = Role;
        words.receiver<At, Role>(word);
    }
};

}  // namespace

// Returns the refusal, or nullopt on success, so a true result means failure. The tests run in a
// fixed order that decides which error is reported: equal logical tiles first, even if physical
// would refuse that tile too, then the sender, then the receiver. With both tiles unknown, the
// sender's error is the one returned.
template <typename Observer>
std::optional<ExchangeError> Topology::locate(std::uint16_t sender_logical,
                                              std::uint16_t receiver_logical, Observer& observer,
                                              detail::TilePair& tiles) const noexcept {
    if (sender_logical == receiver_logical) {
        return ExchangeError::DuplicateTile{};
    }
    const auto sender = physical(sender_logical);
    if (!sender) {
        return sender.error();
    }
    // An observer without a matching member costs nothing here: the call is dropped at compile
    // time. It is told of the sender before the receiver is looked up, so the sender stays
    // recorded when the receiver is refused.
    if constexpr (requires { observer.sender(*sender); }) {
        observer.sender(*sender);
    }
    const auto receiver = physical(receiver_logical);
    if (!receiver) {
        return receiver.error();
    }
    if constexpr (requires { observer.receiver(*receiver); }) {
        observer.receiver(*receiver);
    }
    // Written only once both lookups have succeeded; on a refusal the caller's pair is left as it
    // was.
    tiles = {*sender, *receiver};
    return std::nullopt;
}

// Result must be an expected type whose error is ExchangeError, and build must take a Timing and
// return that Result. The lookup is passed as a callable, so checked_plan decides when it runs
// relative to its other checks.
template <typename Result, typename Observer, typename Build>
Result Topology::check_request(std::uint16_t sender_logical, std::uint16_t receiver_logical,
                               std::uint32_t count, Observer& observer,
                               Build&& build) const noexcept {
    return detail::checked_plan<Result>(
        count,
        [&](detail::TilePair& tiles) {
            return locate(sender_logical, receiver_logical, observer, tiles);
        },
        observer, std::forward<Build>(build));
}

// Takes no count, so it calls locate directly and returns what route_timing gives, with no plan
// event and no rows.
std::expected<Timing, ExchangeError>
Topology::timing(std::uint16_t sender_logical, std::uint16_t receiver_logical) const noexcept {
    detail::NoObserver nothing;
    detail::TilePair tiles{};
    if (const auto failed = locate(sender_logical, receiver_logical, nothing, tiles)) {
        return std::unexpected(*failed);
    }
    return route_timing(tiles.sender, tiles.receiver);
}

std::expected<Plan, ExchangeError> Topology::point_to_point(std::uint16_t sender_logical,
                                                            std::uint16_t receiver_logical,
                                                            std::uint32_t count) const noexcept {
    detail::NoObserver nothing;
    return check_request<std::expected<Plan, ExchangeError>>(
        sender_logical, receiver_logical, count, nothing, [&](const Timing& timing) {
            offer_plan_event_if_enabled(sender_logical, receiver_logical, count);
            return detail::build_rows(timing, count);
        });
}

std::expected<PlannedTransfer, ExchangeError>
Topology::plan_transfer(std::uint16_t sender_logical, std::uint16_t receiver_logical,
                        std::uint32_t count) const noexcept {
    using Result = std::expected<PlannedTransfer, ExchangeError>;
    // Serves as the observer and is read again by the build step, which relies on locate having
    // filled both tiles by then.
    TileKeeper tiles;
    return check_request<Result>(
        sender_logical, receiver_logical, count, tiles, [&](const Timing& timing) {
            offer_plan_event_if_enabled(sender_logical, receiver_logical, count);
            // The transfer is built inside the result and the writer refers to its rows, so the
            // words are written in place and no finished plan is copied in.
            Result result{std::in_place, place_tile(sender_logical, tiles.sender_physical),
                          place_tile(receiver_logical, tiles.receiver_physical), timing};
            detail::RowWriter writer{result->plan.sender, result->plan.receiver};
            if (auto written = detail::write_rows(timing, count, writer); !written) {
                // Destroys the partly written transfer, and with it the rows the writer refers to;
                // the writer must not be used after this.
                result = std::unexpected(written.error());
            }
            return result;
        });
}

// Needs no observer and no build step: the given plan is handed to checked_comparison along with
// the same tile lookup the planning calls use, so both refuse tiles alike.
PlanCheck Topology::check(const Request& request, const Plan& plan) const noexcept {
    detail::NoObserver nothing;
    return detail::checked_comparison(
        request.count,
        [&](detail::TilePair& tiles) {
            return locate(request.sender_logical, request.receiver_logical, nothing, tiles);
        },
        plan);
}

PlanExplanation Topology::explain(std::uint16_t sender_logical, std::uint16_t receiver_logical,
                                  std::uint32_t count) const noexcept {
    // Filled in as the checks proceed. After a refusal it still holds whatever was found before
    // it: if the receiver is refused, for example, the sender's placement is there and the
    // receiver's was never recorded.
    PlanExplanation explanation{.sender_logical = sender_logical,
                                .receiver_logical = receiver_logical,
                                .count = count,
                                .topology_tiles = size()};
    Recorder recorder{explanation};
    const auto made = check_request<std::expected<void, ExchangeError>>(
        sender_logical, receiver_logical, count, recorder,
        [&](const Timing& timing) -> std::expected<void, ExchangeError> {
            offer_plan_event_if_enabled(sender_logical, receiver_logical, count);
            // The plan member must hold a value here, as it is dereferenced without a test; an
            // error is put in it only after check_request has returned.
            Plan& plan = *explanation.plan;
            RoleWriter writer{{plan.sender, plan.receiver}, explanation};
            if (auto written = detail::write_rows(timing, count, writer); !written) {
                // Roles noted before the failure would describe rows that are not returned, so
                // both arrays are reset in full.
                explanation.sender_roles.fill(WordRole::Unused);
                explanation.receiver_roles.fill(WordRole::Unused);
                return written;
            }
            // Derived only after the rows are written, so a failed explanation does not carry
            // these three.
            explanation.split = split_count(count);
            explanation.trailing_delay = trailing_delay(timing.sender_delay, count);
            explanation.schedule = receiver_schedule(count);
            return {};
        });
    // The build step returns no plan of its own, so a refusal from the checks or from write_rows
    // is moved into the explanation here, replacing any partly written rows.
    if (!made) {
        explanation.plan = std::unexpected(made.error());
    }
    return explanation;
}

}  // namespace zarn_exchange
