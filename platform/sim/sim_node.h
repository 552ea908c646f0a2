#pragma once

// One node of the simulated file system: a directory, a file or a character device.
// Directory entries share nodes, so one file can have several names.

#include "platform/sim/sim_pc.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace varlosk::sim {

struct SimFileSystem::Node {
  enum class Kind : std::uint8_t { directory, file, char_device };

  explicit Node(Kind node_kind) : kind(node_kind) {}

  Kind kind;

  // Directory: entries by upper-cased name; how many more it takes (none: no limit).
  std::map<std::string, std::shared_ptr<Node>> entries;
  std::optional<std::size_t> free_entries;

  // File.
  std::string bytes;
  bool read_only = false;

  // Character device: the input still to deliver, the output collected, and its device
  // information word.
  std::string input;
  std::size_t input_delivered = 0;
  std::string output;
  std::uint16_t information = 0x8084;
};

} // namespace varlosk::sim
