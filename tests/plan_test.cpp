/*
 * Checks planned rows word for word, the order in which requests are refused, and the timing
 * behind both. Requests name logical tiles, which a Topology maps to physical ones before the
 * route is timed; results are compared with literal rows or with values rebuilt from route_timing.
 * Tables of named cases cover the branches, then loops cover every K410 pair at one count and
 * every count at a few pairs. The same pairs recur throughout: 0 to 1 has start delay 139, 780 to
 * 0 has -1 and 780 to 1 has 0.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "zarn_exchange/topology.hpp"

namespace zarn_exchange {
namespace {

using E = ExchangeError;

// The words of a row before its zero fill.
Row row_of(std::initializer_list<std::uint32_t> words) {
    // Zeroing first supplies the tail that the copy leaves alone. The list must not be longer than
    // a row's nine words, because std::copy checks no bound.
    Row row{};
    std::copy(words.begin(), words.end(), row.begin());
    return row;
}

// Shared by several senders, since the receiver row follows from the receiver's phase and the
// count and not from who sends. The two words left out are zero by aggregate initialization.
constexpr Row RECEIVER_53 = {0x00000001, 0x41800003, 0x641C0000, 0x61980000,
                             0x64000640, 0x40A00038, 0x43A00000};
// For one word the 0x64 word comes before the 0x61 word, the reverse of the row for 53; the order
// changes between counts 51 and 52.
constexpr Row RECEIVER_1_PHASE_0 = {0x00000001, 0x41800003, 0x641C0000, 0x64000640,
                                    0x61900000, 0x40A00005, 0x43A00000};

// Physical tiles go in here directly, with no topology. The start delay for 0 to 2 is 139, which
// is 0x8B at the end of the second word.
static_assert(assemble_plan(0, 2, 53).value().sender ==
              Row{0x41800003, 0x40A0008B, 0x7E800001, 0x43A00000, 0, 0, 0, 0, 0});
// A start delay of -1 writes no delay word, so the send word moves up to second place and six
// zeros follow the closing word.
static_assert(assemble_plan(1440, 0, 53).value().sender ==
              Row{0x41800003, 0x7E800002, 0x43A00000, 0, 0, 0, 0, 0, 0});

// One request with the rows it must give. The tiles are logical numbers of the K410 topology, and
// printing only the name keeps failure messages short.
struct PlanCase {
    // Becomes part of the test's name, so it must be unique in its list and hold only letters,
    // digits and underscores, as GoogleTest requires.
    std::string name;
    std::uint16_t sender;
    std::uint16_t receiver;
    std::uint32_t count;
    Row sender_row;
    Row receiver_row;
    friend std::ostream& operator<<(std::ostream& out, const PlanCase& c) { return out << c.name; }
};

class K410Plans : public ::testing::TestWithParam<PlanCase> {
protected:
    // Built once and shared by the parameterized cases; being const, it lets no case affect
    // another.
    static inline const Topology topology = Topology::k410();
};

TEST_P(K410Plans, GiveTheKnownRows) {
    const auto& c = GetParam();
    const auto plan = topology.point_to_point(c.sender, c.receiver, c.count);
    // The assertion leaves the test before plan is dereferenced below, and error() is evaluated
    // only when there is no plan, because the streamed message is built on failure alone.
    ASSERT_TRUE(plan.has_value()) << to_string(plan.error());
    EXPECT_EQ(plan->sender, c.sender_row);
    EXPECT_EQ(plan->receiver, c.receiver_row);
}

// Each case sits on an edge of the row rules. With start delay -1 the trailing delay is 5 minus
// the count: 4 for one word, 0 for five, which is still written, and -1 for six, which is not.
// With start delay 0 it is one less, hence 3 for one word. Counts 51 and 52 straddle the change of
// receiver word order, 64 and 65 the step to a second send word. At 129 words, 65 remain after the
// first packet, and the operand is one less, 64.
INSTANTIATE_TEST_SUITE_P(
    Branches, K410Plans,
    ::testing::Values(
        PlanCase{"report_first_pair", 0, 1, 53,
                 row_of({0x41800003, 0x40A0008B, 0x7E800001, 0x43A00000}), RECEIVER_53},
        PlanCase{"report_last_pair", 7, 0, 53,
                 row_of({0x41800003, 0x40A00086, 0x7E800001, 0x43A00000}), RECEIVER_53},
        PlanCase{"start_delay_minus_1_writes_no_delay", 780, 0, 53,
                 row_of({0x41800003, 0x7E800002, 0x43A00000}), RECEIVER_53},
        PlanCase{"trailing_delay_4", 780, 0, 1,
                 row_of({0x41800003, 0x78000002, 0x40A00004, 0x43A00000}), RECEIVER_1_PHASE_0},
        PlanCase{"trailing_delay_0_still_written", 780, 0, 5,
                 row_of({0x41800003, 0x78800002, 0x40A00000, 0x43A00000}),
                 row_of({0x00000001, 0x41800003, 0x641C0000, 0x64010640, 0x61700000, 0x40A00009,
                         0x43A00000})},
        PlanCase{"trailing_delay_minus_1_writes_none", 780, 0, 6,
                 row_of({0x41800003, 0x78A00002, 0x43A00000}),
                 row_of({0x00000001, 0x41800003, 0x641C0000, 0x64014640, 0x61680000, 0x40A0000A,
                         0x43A00000})},
        PlanCase{"start_delay_0_and_trailing_delay_3_five_words", 780, 1, 1,
                 row_of({0x41800003, 0x40A00000, 0x78000002, 0x40A00003, 0x43A00000}),
                 RECEIVER_1_PHASE_0},
        PlanCase{"first_continuation", 780, 0, 65,
                 row_of({0x41800003, 0x7FE00002, 0x70000002, 0x43A00000}),
                 row_of({0x00000001, 0x41800003, 0x641C0000, 0x61980000, 0x64030640, 0x40A00038,
                         0x43A00000})},
        PlanCase{"count_51_xpic_before_pic", 0, 1, 51,
                 row_of({0x41800003, 0x40A0008B, 0x7E400001, 0x43A00000}),
                 row_of({0x00000001, 0x41800003, 0x641C0000, 0x640C8640, 0x60000000, 0x40A00037,
                         0x43A00000})},
        PlanCase{"count_52_pic_first", 0, 1, 52,
                 row_of({0x41800003, 0x40A0008B, 0x7E600001, 0x43A00000}),
                 row_of({0x00000001, 0x41800003, 0x641C0000, 0x61900000, 0x64000640, 0x40A00038,
                         0x43A00000})},
        PlanCase{"largest_single_packet", 0, 1, 64,
                 row_of({0x41800003, 0x40A0008B, 0x7FE00001, 0x43A00000}),
                 row_of({0x00000001, 0x41800003, 0x641C0000, 0x61980000, 0x6402C640, 0x40A00038,
                         0x43A00000})},
        PlanCase{"continuation_operand_64", 0, 1, 129,
                 row_of({0x41800003, 0x40A0008B, 0x7FE00001, 0x70004001, 0x43A00000}),
                 row_of({0x00000001, 0x41800003, 0x641C0000, 0x61980000, 0x64130640, 0x40A00038,
                         0x43A00000})},
        PlanCase{"largest_count", 0, 1, 4148,
                 row_of({0x41800003, 0x40A0008B, 0x7FE00001, 0x766FC001, 0x43A00000}),
                 row_of({0x00000001, 0x41800003, 0x641C0000, 0x61980000, 0x67FFC640, 0x40A00038,
                         0x43A00000})},
        PlanCase{"phase_44_largest_start_delay", 90, 136, 1,
                 row_of({0x41800003, 0x40A000BD, 0x78000001, 0x43A00000}),
                 row_of({0x00000001, 0x41800003, 0x641C0000, 0x64000640, 0x62F00000, 0x40A00005,
                         0x43A00000})},
        PlanCase{"phase_44_count_52", 90, 136, 52,
                 row_of({0x41800003, 0x40A000BD, 0x7E600001, 0x43A00000}),
                 row_of({0x00000001, 0x41800003, 0x641C0000, 0x62F00000, 0x64000640, 0x40A00038,
                         0x43A00000})},
        PlanCase{"phase_44_count_53", 90, 136, 53,
                 row_of({0x41800003, 0x40A000BD, 0x7E800001, 0x43A00000}),
                 row_of({0x00000001, 0x41800003, 0x641C0000, 0x62F80000, 0x64000640, 0x40A00038,
                         0x43A00000})}),
    [](const auto& case_info) { return case_info.param.name; });

// A request that must be refused, with the exact error, including the value the error carries,
// such as the rejected count or tile.
struct FailureCase {
    std::string name;
    std::vector<std::uint16_t> table;  // empty: the K410 topology
    std::uint16_t sender;
    std::uint16_t receiver;
    std::uint32_t count;
    ExchangeError error;
    friend std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
        return out << c.name;
    }
};

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, ReturnTheFirstFailingCheck) {
    const auto& c = GetParam();
    // An empty table stands for the K410 topology, so no case in this form can describe a topology
    // without tiles.
    const Topology topology = c.table.empty() ? Topology::k410() : Topology(c.table);
    const auto plan = topology.point_to_point(c.sender, c.receiver, c.count);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(), c.error) << "got " << to_string(plan.error());
}

// Cases that break two rules at once fix the order of the checks: count, same logical tile, sender
// lookup, receiver lookup, start delay. For instance 3 to 3 with count 0 reports the count, and
// 1473 to 1472 reports 1473. The delay cases use -2, -3 and -19, as -1 is still planned.
INSTANTIATE_TEST_SUITE_P(
    InOrder, Failures,
    ::testing::Values(
        FailureCase{"count_0", {}, 0, 1, 0, E::Count{0}},
        FailureCase{"count_4149", {}, 0, 1, 4149, E::Count{4149}},
        FailureCase{"count_before_duplicate", {}, 3, 3, 0, E::Count{0}},
        FailureCase{"count_before_lookup", {}, 65535, 0, 0, E::Count{0}},
        FailureCase{"duplicate", {}, 5, 5, 53, E::DuplicateTile{}},
        FailureCase{"duplicate_before_lookup", {}, 1472, 1472, 53, E::DuplicateTile{}},
        FailureCase{"receiver_outside", {}, 0, 1472, 53, E::Tile{1472}},
        FailureCase{"sender_outside", {}, 1472, 0, 53, E::Tile{1472}},
        FailureCase{"sender_looked_up_first", {}, 1473, 1472, 53, E::Tile{1473}},
        FailureCase{"tile_before_sender_delay", {1504, 0}, 0, 2, 53, E::Tile{2}},
        FailureCase{"start_delay_minus_3", {1504, 0}, 0, 1, 53, E::Schedule{E::SENDER_DELAY}},
        FailureCase{"start_delay_minus_2", {1504, 2}, 0, 1, 53, E::Schedule{E::SENDER_DELAY}},
        FailureCase{"start_delay_minus_19", {2016, 0}, 0, 1, 53, E::Schedule{E::SENDER_DELAY}},
        FailureCase{"count_before_sender_delay", {2016, 0}, 0, 1, 0, E::Count{0}}),
    [](const auto& case_info) { return case_info.param.name; });

// What an explanation knows of a refused request: all that the checks had
// found before the one that failed.
struct RefusalKnowledge {
    std::string name;
    std::vector<std::uint16_t> table;  // empty: the K410 topology
    std::uint16_t sender;
    std::uint16_t receiver;
    std::uint32_t count;
    // True once the sender lookup has succeeded, even if the receiver then is not found.
    bool sender_known;
    // One flag serves both, because the timing needs both physical tiles and is worked out as soon
    // as the receiver is known.
    bool receiver_and_timing_known;
    // Set only where the sender lookup itself failed. A request stopped earlier by its count or by
    // equal tiles leaves it false, although its sender is not known either.
    bool sender_not_found;
    friend std::ostream& operator<<(std::ostream& out, const RefusalKnowledge& c) {
        return out << c.name;
    }
};

class ExplainedRefusals : public ::testing::TestWithParam<RefusalKnowledge> {};

TEST_P(ExplainedRefusals, KeepWhatTheChecksFoundBeforeTheFailure) {
    const auto& c = GetParam();
    const Topology topology = c.table.empty() ? Topology::k410() : Topology(c.table);
    const PlanExplanation explanation = topology.explain(c.sender, c.receiver, c.count);
    // Explaining and planning must give the same refusal, so the two paths cannot drift apart in
    // which check they report.
    EXPECT_EQ(explanation.plan, topology.point_to_point(c.sender, c.receiver, c.count));
    EXPECT_EQ(explanation.transfer(), topology.plan_transfer(c.sender, c.receiver, c.count));
    ASSERT_FALSE(explanation.plan.has_value());
    EXPECT_EQ(explanation.sender.has_value(), c.sender_known);
    EXPECT_EQ(explanation.receiver.has_value(), c.receiver_and_timing_known);
    EXPECT_EQ(explanation.timing.has_value(), c.receiver_and_timing_known);
    EXPECT_EQ(explanation.sender_not_found(), c.sender_not_found);
    // The split and the word roles describe a finished plan, so a refusal leaves them empty, even
    // when the timing is known.
    EXPECT_FALSE(explanation.split.has_value());
    EXPECT_EQ(explanation.sender_roles, (std::array<WordRole, ROW_WORDS>{}));
    EXPECT_EQ(explanation.topology_tiles, topology.size());
}

// The rows follow the order of the checks, and the knowledge grows with it: nothing after a count
// or duplicate refusal, the sender once it is found, then receiver and timing when only the start
// delay fails.
INSTANTIATE_TEST_SUITE_P(
    EachCheck, ExplainedRefusals,
    ::testing::Values(RefusalKnowledge{"count", {}, 0, 1, 0, false, false, false},
                      RefusalKnowledge{"duplicate", {}, 5, 5, 53, false, false, false},
                      RefusalKnowledge{"sender_outside", {}, 1472, 0, 53, false, false, true},
                      RefusalKnowledge{"receiver_outside", {}, 0, 1472, 53, true, false, false},
                      RefusalKnowledge{"start_delay", {1504, 0}, 0, 1, 53, true, true, false}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(ExplainedRefusals, TheStartDelayRefusalKeepsItsTiming) {
    const PlanExplanation explanation = Topology({1504, 0}).explain(0, 1, 53);
    // The start delay is 111 minus the mux time: 111 - 114 = -3, below the -1 that can still be
    // planned.
    EXPECT_EQ(explanation.timing, (Timing{.displacement = -47,
                                          .direction = 2,
                                          .mux_time = 114,
                                          .sender_delay = -3,
                                          .receiver_phase = 0}));
    // Rows hold 64 tiles, so 1504 = 23 * 64 + 32 is position 32 of row 23.
    EXPECT_EQ(explanation.sender,
              (PlacedTile{.logical = 0, .physical = 1504, .row = 23, .position = 32}));
}

// A planned transfer is the planner's plan with the tiles and the timing an
// explanation finds, whatever the schedule, the start delay or the table.
TEST(PlannedTransfers, AreThePlanWithTheTilesAndTimingOfItsExplanation) {
    const Topology k410 = Topology::k410();
    const Topology table({1440, 0, 2047, 64});
    const struct {
        // Held by reference, so both topologies are declared before the array and outlive it.
        const Topology& topology;
        std::uint16_t sender;
        std::uint16_t receiver;
        std::uint32_t count;
    } cases[] = {{k410, 0, 1, 53},      {k410, 780, 0, 53}, {k410, 780, 1, 1}, {k410, 90, 136, 52},
                 {k410, 1471, 2, 4148}, {table, 0, 1, 7},   {table, 2, 3, 60}, {table, 3, 2, 51}};
    for (const auto& c : cases) {
        const auto transfer = c.topology.plan_transfer(c.sender, c.receiver, c.count);
        // Must pass before transfer is dereferenced; the pair is streamed because the loop gives
        // its cases no names.
        ASSERT_TRUE(transfer.has_value()) << c.sender << "->" << c.receiver;
        const PlanExplanation explanation = c.topology.explain(c.sender, c.receiver, c.count);
        EXPECT_EQ(transfer, explanation.transfer());
        EXPECT_EQ(transfer->plan, c.topology.point_to_point(c.sender, c.receiver, c.count));
        EXPECT_EQ(transfer->sender, place_tile(c.sender, *c.topology.physical(c.sender)));
        // Timed from the physical tiles stored in the transfer, which also shows that the logical
        // numbers were not used for the route.
        EXPECT_EQ(transfer->timing,
                  route_timing(transfer->sender.physical, transfer->receiver.physical));
    }
}

TEST(GivenTables, PlanFromTheirOwnPhysicalTiles) {
    const Topology k410 = Topology::k410();
    // Logical 0 and 1 here stand on physical 1440 and 0, the tiles that K410 gives to 780 and 0,
    // so equal plans show that only the physical tiles matter.
    const Topology like_780_to_0({1440, 0});
    EXPECT_EQ(like_780_to_0.point_to_point(0, 1, 53), k410.point_to_point(780, 0, 53));

    // Two logical tiles on one physical tile are accepted.
    const Topology shared({1440, 1440});
    // The duplicate check compares logical numbers, so 0 and 1 pass it although both lie on 1440.
    // The start delay is then 0x8C, 140, and the receiver phase is 44 as 1440 is in row 22.
    const auto plan = shared.point_to_point(0, 1, 53);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->sender, row_of({0x41800003, 0x40A0008C, 0x7E800002, 0x43A00000}));
    EXPECT_EQ(plan->receiver, row_of({0x00000001, 0x41800003, 0x641C0000, 0x62F80000, 0x64000640,
                                      0x40A00038, 0x43A00000}));
}

TEST(K410Plans, TileOnTheSameRowGivesTheSameRowsForEveryCount) {
    // A plain TEST does not derive from the fixture of the same name, so its topology is out of
    // reach and each of these tests builds its own.
    const Topology topology = Topology::k410();
    for (std::uint32_t count = MIN_COUNT; count <= MAX_COUNT; ++count) {
        // Two equal refusals would compare equal too; that 0 to 1 is planned at every count is
        // asserted in RowShapesHoldForEveryCount.
        ASSERT_EQ(topology.point_to_point(0, 1471, count), topology.point_to_point(0, 1, count))
            << "count " << count;
    }
}

// Every plan over every distinct pair: the row shapes, and the start delay
// within -1..189.
TEST(K410Plans, EveryPairHasWellFormedRows) {
    const Topology topology = Topology::k410();
    // Both starting values lie outside the expected range, on opposite sides, so the first pair
    // replaces each of them.
    std::int32_t lowest_delay = 1000;
    std::int32_t highest_delay = -1000;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> without_start_delay;
    for (std::uint16_t sender = 0; sender < K410_TILES; ++sender) {
        for (std::uint16_t receiver = 0; receiver < K410_TILES; ++receiver) {
            // Equal tiles are refused as duplicates and have no rows to look at.
            if (sender == receiver) {
                continue;
            }
            const auto plan = topology.point_to_point(sender, receiver, 53);
            ASSERT_TRUE(plan.has_value()) << sender << "->" << receiver;
            // Worked out apart from the plan, so the words are checked against the route itself.
            // Both lookups hold a value here, since a plan exists only when both tiles were found.
            const Timing timing =
                route_timing(*topology.physical(sender), *topology.physical(receiver));
            lowest_delay = std::min(lowest_delay, timing.sender_delay);
            highest_delay = std::max(highest_delay, timing.sender_delay);
            if (timing.sender_delay < 0) {
                without_start_delay.emplace_back(sender, receiver);
                // Without a delay word the send word takes index 1. Its first operand is the count
                // less one, 52 for 53 words.
                ASSERT_EQ(plan->sender[1], encode_send(52, timing.direction, 0).value());
            } else {
                // The delay is zero or more in this branch, so the conversion to unsigned keeps
                // its value; a delay of 0 still gets its word.
                ASSERT_EQ(plan->sender[1], delay(static_cast<std::uint32_t>(timing.sender_delay)));
            }
            ASSERT_EQ(plan->sender[0], OPENING_WORD);
            ASSERT_EQ(plan->receiver[1], OPENING_WORD);
            ASSERT_EQ(plan->receiver[6], CLOSING_WORD);
            // At 53 words this word comes ahead of the 0x64 word and carries the phase plus 51: 51
            // for phase 0 and 95 for phase 44.
            ASSERT_EQ(plan->receiver[3], delay_pic(timing.receiver_phase + 51, 0, 0));
        }
    }
    EXPECT_EQ(lowest_delay, -1);
    EXPECT_EQ(highest_delay, 189);
    // Compared in order, which works because the loops visit senders upwards and, for each sender,
    // receivers upwards.
    EXPECT_EQ(without_start_delay,
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{780, 0}, {781, 0}}));
}

// A named type is needed because the loop below runs over a braced list, whose elements must all
// deduce to one type.
struct ShapeCase {
    std::uint16_t sender;
    std::uint16_t receiver;
};

// Row shape across every count: opening word, 3 to 5 sender words, 7
// receiver words, closing word last, zeros after.
TEST(K410Plans, RowShapesHoldForEveryCount) {
    const Topology topology = Topology::k410();
    // The pairs vary what shapes a row: start delays 139, -1, 0 and 189 for the first four, the
    // fourth also with receiver phase 44.
    for (const auto [sender, receiver] : {ShapeCase{0, 1}, ShapeCase{780, 0}, ShapeCase{780, 1},
                                          ShapeCase{90, 136}, ShapeCase{1471, 44}}) {
        for (std::uint32_t count = MIN_COUNT; count <= MAX_COUNT; ++count) {
            const auto plan = topology.point_to_point(sender, receiver, count);
            ASSERT_TRUE(plan.has_value());
            const auto* const sender_end =
                std::find(plan->sender.begin(), plan->sender.end(), CLOSING_WORD);
            // Must hold before the end is used, since stepping one past a missing closing word
            // would leave the row.
            ASSERT_NE(sender_end, plan->sender.end());
            // The index of the closing word plus one: for 0 to 1 with 53 words it is at index 3,
            // so the row has 4 words. Three is the least, with no delay and one send word; five
            // comes from a start delay with either a trailing delay or a continuation.
            const auto sender_words = sender_end - plan->sender.begin() + 1;
            ASSERT_GE(sender_words, 3);
            ASSERT_LE(sender_words, 5);
            ASSERT_TRUE(
                std::all_of(sender_end + 1, plan->sender.end(), [](auto w) { return w == 0; }));
            ASSERT_EQ(plan->receiver[6], CLOSING_WORD);
            ASSERT_EQ(plan->receiver[7], 0U);
            ASSERT_EQ(plan->receiver[8], 0U);
            // A continuation word exactly when the count passes one packet.
            const bool has_send_off = std::any_of(plan->sender.begin(), sender_end, [](auto w) {
                return SEND_OFF_LAYOUT.matches(w);
            });
            // Tests both directions at once: 64 words must have no continuation word and 65 must
            // have one.
            ASSERT_EQ(has_send_off, count > MAX_PACKET_WORDS) << count;
        }
    }
}

TEST(RouteTiming, DerivesDelayAndPhaseFromTheTiles) {
    // The start delay is 111 - (-28) = 139, and tile 2 lies in row 0, so the phase is 0.
    EXPECT_EQ(route_timing(0, 2), (Timing{.displacement = 2,
                                          .direction = 1,
                                          .mux_time = -28,
                                          .sender_delay = 139,
                                          .receiver_phase = 0}));
    // Tile 1412 is in row 22, as 22 * 64 = 1408, and the phase is twice the row, 44. The delay 111
    // + 78 = 189 is the highest found over all K410 pairs.
    EXPECT_EQ(route_timing(1, 1412), (Timing{.displacement = 1,
                                             .direction = 1,
                                             .mux_time = -78,
                                             .sender_delay = 189,
                                             .receiver_phase = 44}));
    // The row is not wrapped: 65535 / 64 is 1023, which doubled gives 2046.
    EXPECT_EQ(route_timing(0, 65535).receiver_phase, 2046U);
}

// The planner reads the route from per-position terms; they must give what
// the route functions give, for every pair of positions the functions tell
// apart, and ignore the bits above them as the functions do.
TEST(RouteTiming, EqualsTheRouteFunctionsForEveryPairOfPositions) {
    for (const std::uint32_t high_bits : {0U, 0x800U, 0xF800U}) {
        for (std::uint32_t sender = 0; sender < EXCHANGE_TILES; ++sender) {
            for (std::uint32_t receiver = 0; receiver < EXCHANGE_TILES; ++receiver) {
                // Setting bits from 0x800 up leaves the low 11 bits, which hold the position, as
                // they were; sender 5 becomes 2053 in the second round.
                const std::uint32_t s = sender | high_bits;
                const std::uint32_t r = receiver | (high_bits >> 1);
                const Timing timing = route_timing(s, r);
                ASSERT_EQ(timing.displacement, route_displacement(s, r)) << s << "->" << r;
                ASSERT_EQ(timing.direction, direction(s, r)) << s << "->" << r;
                ASSERT_EQ(timing.mux_time, time_to_mux(s, r)) << s << "->" << r;
                ASSERT_EQ(timing.sender_delay, 111 - timing.mux_time);
                // Integer division drops the position within the row before doubling, so tiles 64
                // to 127 all give 2.
                ASSERT_EQ(timing.receiver_phase, (r / 64) * 2);
            }
        }
    }
}

}  // namespace
}  // namespace zarn_exchange
