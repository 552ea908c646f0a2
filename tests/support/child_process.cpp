/*
 * Starts child processes by fork, either to run a command with chosen surroundings or to run a
 * function of the test, and waits for them. What the command's child needs in memory is built
 * before the fork; the child then changes its surroundings in a fixed order and ends with _exit at
 * the first step that fails. Results come back as a wait status or, from run_in_child, through a
 * pipe.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace varlosk::testing {
namespace {

// In the child: `descriptor`, or `path` opened, as `target`.
bool place(int target, int descriptor, const std::string& path, int flags) {
  const int opened = descriptor >= 0 ? descriptor : open(path.c_str(), flags, 0644);
  if (opened < 0 || dup2(opened, target) < 0) {
    return false;
  }
  // A descriptor from 0 to 2 stays open: it may be the target itself, where dup2 changes nothing
  // and a close would undo the placing.
  if (opened > STDERR_FILENO) {
    close(opened);
  }
  return true;
}

} // namespace

pid_t start_command(const CommandSetUp& set_up) {
  // A copy, because putenv takes a writable string and keeps the pointer instead of copying the
  // text.
  std::vector<std::string> settings = set_up.environment;
  std::vector<char*> argv;
  for (const std::string& word : set_up.command) {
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
  if (set_up.new_session) {
    setsid();
  }
  for (const std::string& name : set_up.left_out) {
    unsetenv(name.c_str());
  }
  for (std::string& setting : settings) {
    putenv(setting.data());
  }
  if (!place(STDIN_FILENO, set_up.standard_input, set_up.standard_input_path, O_RDONLY)) {
    _exit(126);
  }
  const bool output_chosen = set_up.standard_output >= 0 || !set_up.standard_output_path.empty();
  if (output_chosen && !place(STDOUT_FILENO, set_up.standard_output, set_up.standard_output_path,
                              O_WRONLY | O_CREAT | O_TRUNC)) {
    _exit(126);
  }
  // Comes after standard output is placed, so that standard error follows it to its new
  // destination.
  if (set_up.error_with_output && dup2(STDOUT_FILENO, STDERR_FILENO) < 0) {
    _exit(126);
  }
  // Comes after the input and output files are opened, so relative paths to them are resolved in
  // the test's own directory.
  if (!set_up.directory.empty() && chdir(set_up.directory.c_str()) != 0) {
    _exit(126);
  }
  for (const int descriptor : set_up.closed_descriptors) {
    close(descriptor);
  }
  if (set_up.file_size_limit) {
    const rlimit limit{*set_up.file_size_limit, *set_up.file_size_limit};
    if (set_up.file_size_signal_ignored) {
      // An ignored signal stays ignored across execvp, so the command inherits this.
      signal(SIGXFSZ, SIG_IGN);
    }
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      _exit(126);
    }
  }
  // The group goes first: once the user is no longer root, the process may not change its group.
  if (set_up.user && (setgid(*set_up.user) != 0 || setuid(*set_up.user) != 0)) {
    _exit(125);
  }
  execvp(argv[0], argv.data());
  _exit(127);
}

pid_t start_child(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    try {
      body();
    } catch (...) {
      // The exception must not leave the child, which would otherwise go on as a second copy of
      // the test run. _exit also skips the exit handlers and stream buffers copied from the
      // parent.
      _exit(1);
    }
    _exit(0);
  }
  return child;
}

int run_in_child(const std::function<int()>& body) {
  int result_pipe[2];
  if (pipe2(result_pipe, O_CLOEXEC) != 0) {
    return -1;
  }
  const pid_t child = start_child([&] {
    close(result_pipe[0]);
    // Stays -2 when the body throws, and is written to the pipe like any other result.
    int result = -2;
    try {
      result = body();
    } catch (...) {
    }
    (void)!write(result_pipe[1], &result, sizeof result);
  });
  // The parent's copy of the write end has to go before the read; with it open, a child that died
  // without writing would leave the read waiting forever.
  close(result_pipe[1]);
  int result = -1;
  if (read(result_pipe[0], &result, sizeof result) != sizeof result) {
    result = -1;
  }
  close(result_pipe[0]);
  wait_status(child);
  return result;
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

int status_of(int wait_status) {
  // Exit status 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

int wait_for(pid_t child) {
  return status_of(wait_status(child));
}

int open_fifo_for_writing(const std::string& path, pid_t reader, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    // With O_NONBLOCK the open fails with ENXIO while the FIFO has no reader, instead of blocking
    // past the limit.
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
      fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) & ~O_NONBLOCK);
      return writer;
    }
    if (errno != ENXIO && errno != EINTR) {
      return -1;
    }
    // Ended, and not yet waited for: WNOWAIT leaves the child to the test.
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when the child still runs; si_pid then stays 0, which is
    // why it is compared.
    if (waitid(P_PID, static_cast<id_t>(reader), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == reader) {
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

} // namespace varlosk::testing
