#include "support/child_program.h"

#include "support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace varlosk::faults {
namespace {

std::vector<std::string> command_for(const ChildSetUp& set_up) {
  std::vector<std::string> command = testing::runner_for(VARLOSK_BINARY);
  command.emplace_back(VARLOSK_BINARY);
  command.insert(command.end(), set_up.arguments.begin(), set_up.arguments.end());
  return command;
}

} // namespace

pid_t start_program(const ChildSetUp& set_up) {
  const std::vector<std::string> command = command_for(set_up);
  std::vector<char*> argv;
  for (const std::string& word : command) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child != 0) {
    return child;
  }
  const int input = open(set_up.standard_input.c_str(), O_RDONLY);
  const int output = set_up.standard_output >= 0 ? set_up.standard_output
                                                 : open(set_up.standard_output_path.c_str(),
                                                        O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (input < 0 || output < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      chdir(set_up.directory.c_str()) != 0) {
    _exit(126);
  }
  if (set_up.file_size_limit) {
    const rlimit limit{*set_up.file_size_limit, *set_up.file_size_limit};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      _exit(126);
    }
  }
  execvp(argv[0], argv.data());
  _exit(127);
}

int wait_status(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("waitpid failed");
    }
  }
  return status;
}

int wait_for(pid_t child) {
  const int status = wait_status(child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_to_end(const ChildSetUp& set_up) {
  return wait_for(start_program(set_up));
}

} // namespace varlosk::faults
