#pragma once

// A run of the program's run-time on the simulated PC.

#include "platform/sim/sim_pc.h"
#include "runtime/program.h"

#include <string>
#include <string_view>

namespace varlosk::testing {

inline constexpr std::uint16_t test_segment = 0x1A2B;
// The run-time's tests run main procedures of their own, in a module of this name.
inline constexpr std::string_view test_module_name = "RUNTEST ";

struct SimRun {
  sim::SimPc pc;
  RunSettings settings;
  int status = -1;

  int run(const MainProcedure& main) {
    status = start_program(pc.dos, pc.screen, test_module_name, main, test_segment, settings);
    return status;
  }
  [[nodiscard]] const std::string& output() const { return pc.dos.redirected_output(); }
};

// The report line of a numbered error, as the run-time writes it.
inline std::string report_line(std::string_view text, std::uint16_t offset) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string line(text);
  line += " in module ";
  line += test_module_name;
  line += " at address ";
  for (const std::uint16_t value : {test_segment, offset}) {
    for (int shift = 12; shift >= 0; shift -= 4) {
      line += digits[(value >> shift) & 0xF];
    }
    line += ':';
  }
  line.pop_back();
  return line;
}

} // namespace varlosk::testing
