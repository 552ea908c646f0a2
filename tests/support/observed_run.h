#pragma once

// One whole run of the program on the simulated PC, with what the fault sweep checks
// afterwards: the call log, the main procedure's call in progress at each DOS call, the
// report stream, the files, and the run's state just before it ends.

#include "platform/sim/sim_pc.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varlosk::testing {

inline constexpr std::uint16_t sweep_segment = 0x2C4D;
inline constexpr const char* odd_path = "C:\\DOCS\\ODD.TXT";
inline constexpr const char* even_path = "C:\\DOCS\\EVEN.TXT";

struct RunSetUp {
  std::string document;
  // The document is a character device (read a byte at a time) rather than a file.
  bool document_on_device = false;
  bool output_redirected = false;
  DosVersion version{};
};

struct CallState {
  std::uint16_t offset = 0;
  std::uint16_t held_odd = 0;
  std::uint16_t held_even = 0;
};

struct ObservedRun {
  int status = -1;
  // Set when something other than an exit status came out of the run.
  std::string escaped;
  std::vector<sim::DosCall> calls;
  // At each call that a fault can answer: the report's location offset in force, and the
  // bytes held in the buffers of ODD.TXT (file 2) and EVEN.TXT (file 3).
  std::map<std::size_t, CallState> states;
  // What direct console output wrote (the reports and the key prompt), and the call index
  // of each of its bytes.
  std::string console_stream;
  std::vector<std::size_t> console_stream_calls;
  std::optional<std::string> odd;
  std::optional<std::string> even;
  // The document after the run: the file, or what the device received.
  std::string document_after;
  int keys_read = 0;
  std::size_t open_handles = 0;
  bool vectors_put_back = false;
  bool ctrl_c_put_back = false;
  bool fault_fired = false;
  // Measured when the run puts the vectors back, its very last step.
  std::optional<std::size_t> strings_in_use;
  std::optional<std::size_t> files_open;
};

inline constexpr const char* document_name = "doc.txt";
inline constexpr const char* document_path = "C:\\DOCS\\DOC.TXT";

ObservedRun observe_run(const RunSetUp& set_up, const std::optional<sim::Fault>& fault);
// The same with every fault of `faults` added; copies of one fault answer that many
// matching calls in a row.
ObservedRun observe_run(const RunSetUp& set_up, const std::vector<sim::Fault>& faults);

} // namespace varlosk::testing
