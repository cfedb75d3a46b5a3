// Every pair of a topology by its plan, at one count: each identification
// lists pairs whose plan the rows are, by the planner and by the rules as the
// tests write them, in sender-major order, and together they list every pair
// the index holds exactly once.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plan_rules.hpp"
#include "zarn_exchange/zarn_exchange.hpp"

namespace zarn_exchange::testing {

inline void expect_identify_lists_every_pair_once(const Topology& topology, const PairIndex& index,
                                                  std::uint32_t count) {
    const std::size_t tiles = topology.size();
    std::vector<std::uint8_t> listed(tiles * tiles, 0);
    std::vector<LogicalPair> pairs(64);
    std::size_t total = 0;
    for (std::size_t s = 0; s < tiles; ++s) {
        for (std::size_t r = 0; r < tiles; ++r) {
            if (listed[s * tiles + r] != 0) {
                continue;
            }
            const auto plan = topology.point_to_point(static_cast<std::uint16_t>(s),
                                                      static_cast<std::uint16_t>(r), count);
            if (!plan) {
                continue;
            }
            Identification identified = index.identify(*plan, pairs);
            if (identified.pair_count > pairs.size()) {
                pairs.resize(identified.pair_count);
                identified = index.identify(*plan, pairs);
            }
            ASSERT_EQ(identified.pairs_written, identified.pair_count);
            ASSERT_FALSE(identified.no_pairs.has_value());
            bool found_itself = false;
            for (std::size_t i = 0; i < identified.pairs_written; ++i) {
                const LogicalPair& pair = pairs[i];
                if (i > 0) {
                    const LogicalPair& before = pairs[i - 1];
                    ASSERT_TRUE(before.sender_logical < pair.sender_logical ||
                                (before.sender_logical == pair.sender_logical &&
                                 before.receiver_logical < pair.receiver_logical))
                        << "not in sender-major order";
                }
                auto& mark =
                    listed[std::size_t{pair.sender_logical} * tiles + pair.receiver_logical];
                ASSERT_EQ(mark, 0) << "listed twice";
                mark = 1;
                found_itself = found_itself ||
                               (pair.sender_logical == s && pair.receiver_logical == r);
            }
            ASSERT_TRUE(found_itself) << s << "->" << r;
            // The plan of the last pair listed is the rows, by the planner and the rules.
            const LogicalPair& last = pairs[identified.pairs_written - 1];
            ASSERT_EQ(topology.point_to_point(last.sender_logical, last.receiver_logical, count),
                      plan);
            ASSERT_EQ(disagreement(*topology.physical(last.sender_logical),
                                   *topology.physical(last.receiver_logical), count, *plan),
                      "");
            total += identified.pair_count;
        }
    }
    EXPECT_EQ(total, index.size());
}

}  // namespace zarn_exchange::testing
