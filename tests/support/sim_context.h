#pragma once

// A run context on the simulated PC for calling services directly, made ready as start-up
// makes it (the file services' hooks filled, the vectors taken over, the console started);
// a test catches the RunError that a service raises.

#include "platform/sim/sim_pc.h"
#include "runtime/closing.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"

#include <functional>
#include <optional>

namespace varlosk::testing {

struct SimContext {
  explicit SimContext(RunSettings settings = {}, DosVersion version = {5, 0}) {
    pc.dos.set_version(version);
    run.emplace(pc.dos, pc.screen, settings);
    run->state.dos_version = version;
    register_file_hooks(*run);
    pc.dos.take_over_vectors(*run);
    run->console.start();
  }

  sim::SimPc pc;
  std::optional<RunContext> run;
};

// The error `call` raises, or 0 when it returns.
inline std::uint16_t raised_by(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunError& raised) {
    return raised.code;
  }
  return 0;
}

} // namespace varlosk::testing
