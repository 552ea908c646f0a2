/*
 * Runs a command and gathers its standard output and error through one pipe, read to its end
 * before the child is waited for, so that a command with much to say does not block on a full
 * pipe.
 */
#include "support/command_run.h"

#include "support/child_process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace varlosk::testing {

CommandResult run_command(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, const std::string& directory,
                          const std::vector<std::string>& left_out) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    return {-1, std::string("pipe: ") + std::strerror(errno)};
  }
  CommandSetUp set_up;
  set_up.command = arguments;
  set_up.directory = directory;
  set_up.standard_output = pipe_ends[1];
  set_up.error_with_output = true;
  set_up.environment = environment;
  set_up.left_out = left_out;
  const pid_t child = start_command(set_up);
  // With this copy still open, the read below would never return 0.
  close(pipe_ends[1]);
  CommandResult result;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
    if (got > 0) {
      result.output.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_ends[0]);
  result.status = wait_for(child);
  return result;
}

} // namespace varlosk::testing
