#include "print/posix/child_run.h"

#include "platform/posix/host_retry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varlosk::print {

namespace {

using posix::retry_on_interrupt;

// In the child between fork and exec: only calls that are safe there. The errno of a
// failure goes to the parent through `report`, which exec closes when it succeeds.
[[noreturn]] void become_child(const ChildSetUp& set_up, char* const* argv, int report) {
  if (set_up.process_group == ProcessGroup::own) {
    setpgid(0, 0);
  }
  int input = set_up.standard_input;
  if (input == -1) {
    input = open("/dev/null", O_RDONLY);
  }
  bool ready = input != -1 && dup2(input, STDIN_FILENO) != -1;
  if (ready && set_up.standard_output != -1) {
    ready = dup2(set_up.standard_output, STDOUT_FILENO) != -1;
  }
  if (ready && !set_up.directory.empty()) {
    ready = chdir(set_up.directory.c_str()) == 0;
  }
  if (ready) {
    execvp(argv[0], argv);
  }
  const int error = errno;
  [[maybe_unused]] auto written = write(report, &error, sizeof error);
  _exit(127);
}

} // namespace

ChildEnd run_child(const ChildSetUp& set_up) {
  std::vector<char*> argv;
  for (const std::string& argument : set_up.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) == -1) {
    return {-1, std::strerror(errno)};
  }
  const pid_t child = fork();
  if (child == -1) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return {-1, std::strerror(error)};
  }
  if (child == 0) {
    close(report[0]);
    become_child(set_up, argv.data(), report[1]);
  }
  if (set_up.process_group == ProcessGroup::own) {
    // Also here, so that the group is the child's own before a signal can be sent to ours.
    setpgid(child, child);
  }
  close(report[1]);
  int error = 0;
  const auto got = retry_on_interrupt([&] { return read(report[0], &error, sizeof error); });
  close(report[0]);

  int wait_status = 0;
  retry_on_interrupt([&] { return waitpid(child, &wait_status, 0); });
  if (got == static_cast<ssize_t>(sizeof error)) {
    return {-1, std::strerror(error)};
  }
  if (WIFSIGNALED(wait_status)) {
    return {128 + WTERMSIG(wait_status), {}};
  }
  return {WEXITSTATUS(wait_status), {}};
}

} // namespace varlosk::print
