// The tool's commands. Each takes its parsed options, writes to standard
// output and standard error, and returns the exit status:
//   0 done; 1 the planner refused a request; 2 bad arguments or input;
//   3 standard output could not be written (141 when its reader went away).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer.hpp"

namespace zarn_exchange::tool {

// The topology in use: the file given with --topology, else K410.
struct TopologyOption {
    std::string path;  // empty: K410
};

struct PlanOptions {
    std::string sender;
    std::string receiver;
    std::string count;
    OutputFormat format = OutputFormat::Text;
    bool explain = false;
    TopologyOption topology;
};

struct BatchOptions {
    std::string input = "-";
    OutputFormat format = OutputFormat::Text;
    TopologyOption topology;
};

struct DecodeOptions {
    std::vector<std::string> words;  // none: read standard input
};

enum class MapMetric { SenderDelay, MuxTime, Direction, Displacement, Logical };
enum class MapFormat { Text, Svg };

struct MapOptions {
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::string count = "53";
    MapMetric metric = MapMetric::SenderDelay;
    MapFormat format = MapFormat::Text;
    TopologyOption topology;
};

int run_plan(const PlanOptions& options);
int run_batch(const BatchOptions& options);
int run_decode(const DecodeOptions& options);
int run_map(const MapOptions& options);

}  // namespace zarn_exchange::tool
