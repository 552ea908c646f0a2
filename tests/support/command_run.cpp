#include "support/command_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varlosk::testing {

CommandResult run_command(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, const std::string& directory,
                          const std::vector<std::string>& left_out) {
  // A variable the command is given replaces the test's own: the first of two settings of a
  // name is the one a program reads.
  std::vector<std::string> replaced = left_out;
  for (const std::string& setting : environment) {
    replaced.push_back(setting.substr(0, setting.find('=')));
  }
  std::vector<std::string> settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting(*entry);
    const bool leave_out = std::any_of(replaced.begin(), replaced.end(), [&](const auto& name) {
      return setting.starts_with(name + "=");
    });
    if (!leave_out) {
      settings.emplace_back(setting);
    }
  }
  settings.insert(settings.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& setting : settings) {
    envp.push_back(setting.data());
  }
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    return {-1, std::string("pipe: ") + std::strerror(errno)};
  }
  const pid_t child = fork();
  if (child < 0) {
    return {-1, std::string("fork: ") + std::strerror(errno)};
  }
  if (child == 0) {
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    dup2(pipe_ends[1], STDOUT_FILENO);
    dup2(pipe_ends[1], STDERR_FILENO);
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      _exit(126);
    }
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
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
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : WEXITSTATUS(wait_status);
  return result;
}

} // namespace varlosk::testing
