// Plans one transfer on the K410 layout, prints it as the tool does, then
// shows a refusal.
#include <zarn_exchange/zarn_exchange.hpp>

#include <cstdio>

namespace zx = zarn_exchange;

int main() {
    const zx::Topology topology = zx::Topology::k410();

    // 53 words from logical tile 90 to logical tile 136.
    const auto transfer = topology.plan_transfer(90, 136, 53);
    if (!transfer) {
        std::fprintf(stderr, "cannot plan: %s\n", zx::to_string(transfer.error()).c_str());
        return 1;
    }
    for (const zx::PlacedTile& tile : {transfer->sender, transfer->receiver}) {
        std::printf("logical %u: physical %u, row %u, position %u\n", unsigned{tile.logical},
                    unsigned{tile.physical}, tile.row, tile.position);
    }
    std::printf("sender delay %d, direction %u\n", transfer->timing.sender_delay,
                transfer->timing.direction);
    const char* separator = "sender row:";
    for (const std::uint32_t word : transfer->plan.sender) {
        std::printf("%s %08x", separator, word);
        separator = "";
    }
    std::printf("\n");

    // A refusal is a value: its variant says why, to_string says it as the tool does.
    const auto refused = topology.point_to_point(90, 136, 0);
    if (!refused) {
        std::printf("refused: %s\n", zx::to_string(refused.error()).c_str());
    }
    return 0;
}
