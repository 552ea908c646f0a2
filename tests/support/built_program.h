#pragma once

// The built program as a child process whose surroundings a test chooses through the one
// launcher's set-up: standard input and output from a file or a descriptor, a limit on the
// size of the files it writes, descriptors closed. VARLOSK_RUNNER, when set, is a command
// put in front of the program (valgrind).

#include "support/child_process.h"

#include <sys/types.h>

namespace varlosk::testing {

// Starts the built program, behind its runner, as `set_up` says, its command the program's
// arguments; the start is noted in the launch record.
pid_t start_built_program(CommandSetUp set_up);

// Starts it and waits: the exit status, or 128 + the signal that ended it.
int run_built_program(const CommandSetUp& set_up);

} // namespace varlosk::testing
