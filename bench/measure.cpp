// measure [--pipe-from FILE] -- PROGRAM ARGUMENT...
//
// Runs PROGRAM once, its standard input /dev/null (or, with --pipe-from, a pipe that
// `cat FILE` fills, started at the same moment), its standard output /dev/null, and
// prints one line: the wall time in seconds from the start until PROGRAM (and cat) ended,
// PROGRAM's peak resident memory in KiB, and PROGRAM's exit status (128 + the signal
// when a signal ended it).

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "measure: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: measure [--pipe-from FILE] -- PROGRAM ARGUMENT...\n");
  std::exit(2);
}

void move_descriptor(int from, int to) {
  if (from != to) {
    if (dup2(from, to) < 0) {
      fail("dup2");
    }
    close(from);
  }
}

// Starts `arguments` with the given standard input and output, which are closed here
// afterwards; returns its pid.
pid_t start(const std::vector<char*>& arguments, int input, int output, int close_in_child) {
  const pid_t pid = fork();
  if (pid < 0) {
    fail("fork");
  }
  if (pid == 0) {
    if (close_in_child >= 0) {
      close(close_in_child);
    }
    move_descriptor(input, STDIN_FILENO);
    move_descriptor(output, STDOUT_FILENO);
    execvp(arguments[0], arguments.data());
    std::fprintf(stderr, "measure: %s: %s\n", arguments[0], std::strerror(errno));
    _exit(127);
  }
  close(input);
  close(output);
  return pid;
}

int exit_code(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
}

} // namespace

int main(int argc, char** argv) {
  std::string pipe_from;
  int first = 1;
  while (first < argc && std::strcmp(argv[first], "--") != 0) {
    if (std::strcmp(argv[first], "--pipe-from") == 0 && first + 1 < argc) {
      pipe_from = argv[first + 1];
      first += 2;
    } else {
      usage();
    }
  }
  if (first + 1 >= argc) {
    usage();
  }
  std::vector<char*> program(argv + first + 1, argv + argc);
  program.push_back(nullptr);

  const int null_output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_output < 0 || null_input < 0) {
    fail("/dev/null");
  }

  const auto started = std::chrono::steady_clock::now();
  pid_t feeder = -1;
  pid_t measured = -1;
  if (pipe_from.empty()) {
    measured = start(program, dup(null_input), dup(null_output), -1);
  } else {
    int ends[2];
    if (pipe(ends) != 0) {
      fail("pipe");
    }
    std::vector<char*> cat{const_cast<char*>("cat"), pipe_from.data(), nullptr};
    feeder = start(cat, dup(null_input), ends[1], ends[0]);
    measured = start(program, ends[0], dup(null_output), -1);
  }

  int measured_status = 0;
  rusage usage_of_measured{};
  if (wait4(measured, &measured_status, 0, &usage_of_measured) < 0) {
    fail("wait4");
  }
  int feeder_status = 0;
  if (feeder > 0 && waitpid(feeder, &feeder_status, 0) < 0) {
    fail("waitpid");
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

  int status = exit_code(measured_status);
  if (feeder > 0 && status == 0 && exit_code(feeder_status) != 0) {
    status = exit_code(feeder_status);
  }
  std::printf("%.6f %ld %d\n", elapsed.count(), usage_of_measured.ru_maxrss, status);
  return 0;
}
