/*
 * Passes the set-up's command through program_command and leaves the rest to start_command; the
 * waiting form adds wait_for.
 */
#include "support/built_program.h"

#include "support/program_run.h"

namespace varlosk::testing {

pid_t start_built_program(CommandSetUp set_up) {
  set_up.command = program_command(set_up.command);
  return start_command(set_up);
}

int run_built_program(const CommandSetUp& set_up) {
  return wait_for(start_built_program(set_up));
}

} // namespace varlosk::testing
