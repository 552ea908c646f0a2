/*
 * Starts the built program in a test's surroundings by translating ChildSetUp into a CommandSetUp
 * for start_command; settings not copied here, such as the environment, keep their defaults.
 * run_to_end also waits and returns the status.
 */
#include "support/child_program.h"

#include "support/program_run.h"

namespace varlosk::faults {

pid_t start_program(const ChildSetUp& set_up) {
  testing::CommandSetUp command;
  command.command = testing::program_command(set_up.arguments);
  command.directory = set_up.directory.string();
  command.standard_input_path = set_up.standard_input;
  command.standard_output = set_up.standard_output;
  command.standard_output_path = set_up.standard_output_path;
  command.closed_descriptors = set_up.closed_descriptors;
  command.file_size_limit = set_up.file_size_limit;
  command.file_size_signal_ignored = set_up.file_size_signal_ignored;
  return testing::start_command(command);
}

int run_to_end(const ChildSetUp& set_up) {
  return wait_for(start_program(set_up));
}

} // namespace varlosk::faults
