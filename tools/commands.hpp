// The tool's commands. Each takes its parsed options, writes to standard
// output and standard error, and returns its exit status (exit_status.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tile_map.hpp"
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
    std::vector<std::string> inputs;  // none: standard input
    OutputFormat format = OutputFormat::Text;
    bool keep_going = false;
    TopologyOption topology;
};

struct DecodeOptions {
    std::vector<std::string> words;  // none: read standard input
};

struct EncodeOptions {
    std::vector<std::string> lines;  // none: read standard input
};

struct WhereOptions {
    std::vector<std::string> physical;
    OutputFormat format = OutputFormat::Text;
    TopologyOption topology;
};

enum class MapFormat { Text, Svg, Json, Csv };

struct MapOptions {
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::string count = "53";
    MapMetric metric = MapMetric::SenderDelay;
    MapFormat format = MapFormat::Text;
    bool labels = false;
    std::string rows;       // "A..B" or "A"; empty: the rows the topology uses
    std::string positions;  // the same, for positions
    TopologyOption topology;
};

int run_plan(const PlanOptions& options);
int run_batch(const BatchOptions& options);
int run_decode(const DecodeOptions& options);
int run_encode(const EncodeOptions& options);
int run_where(const WhereOptions& options);
int run_map(const MapOptions& options);

}  // namespace zarn_exchange::tool
