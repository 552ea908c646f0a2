#include "support/program_run.h"

#include "support/launch_record.h"
#include "support/tmux_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace varlosk::testing {

std::string windows_build() {
  const char* named = std::getenv("VARLOSK_WINDOWS_BUILD");
  return named != nullptr ? named : "";
}

std::string program_under_test() {
  return windows_build().empty() ? VARLOSK_BINARY : windows_build() + "/varlosk.exe";
}

std::vector<std::string> runner_for(const std::string& program) {
  std::vector<std::string> runner = runner_words();
  if (runner.empty() && program.ends_with(".exe")) {
    runner.push_back(VARLOSK_SOURCE_DIR "/tests/windows/run-under-wine");
  }
  return runner;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory, const ProgramOptions& options) {
  const std::filesystem::path output_path =
      options.standard_output_path.empty()
          ? directory.parent_path() / (directory.filename().string() + ".stdout")
          : directory / options.standard_output_path;
  std::vector<std::string> runner = runner_for(program);
  // Another user may not reach the build tree (a checkout in a private directory, such as
  // one made by mktemp -d): that user runs a copy in a scratch directory open to all.
  std::optional<ScratchDirectory> reachable;
  std::string program_path = program;
  std::vector<std::string> environment;
  for (char** setting = environ; *setting != nullptr; ++setting) {
    environment.emplace_back(*setting);
  }
  if (options.user) {
    namespace fs = std::filesystem;
    reachable.emplace();
    fs::permissions(reachable->path(), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    program_path = reachable->file(fs::path(program).filename().string());
    fs::copy_file(program, program_path);
    // So does a runner of the source tree (wine's).
    for (std::string& word : runner) {
      if (word.starts_with(VARLOSK_SOURCE_DIR "/")) {
        const std::string copy = reachable->file(fs::path(word).filename().string());
        fs::copy_file(word, copy);
        word = copy;
      }
    }
    // The tests' temporary directory may be closed to that user; a runner (valgrind) needs
    // one it can write.
    const std::string temporary = reachable->file("tmp");
    fs::create_directory(temporary);
    if (chown(temporary.c_str(), *options.user, *options.user) != 0) {
      throw std::runtime_error("chown " + temporary + ": " + std::strerror(errno));
    }
    std::erase_if(environment,
                  [](const std::string& setting) { return setting.starts_with("TMPDIR="); });
    environment.push_back("TMPDIR=" + temporary);
  }
  std::vector<char*> envp;
  for (std::string& setting : environment) {
    envp.push_back(setting.data());
  }
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& word : runner) {
    argv.push_back(word.data());
  }
  argv.push_back(program_path.data());
  for (const auto& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  record_program_start({argv.begin(), argv.end() - 1});

  int pipe_ends[2] = {-1, -1};
  if (options.pipe_closed_after && pipe(pipe_ends) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    const int input = open(options.standard_input.c_str(), O_RDONLY);
    const int output = options.pipe_closed_after
                           ? pipe_ends[1]
                           : open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
        chdir(directory.c_str()) != 0) {
      _exit(126);
    }
    if (options.pipe_closed_after) {
      // The test's end alone reads the pipe: once it closes, the program's writes fail.
      close(pipe_ends[0]);
      close(pipe_ends[1]);
    }
    if (options.user && (setgid(*options.user) != 0 || setuid(*options.user) != 0)) {
      _exit(125);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  std::string piped;
  if (options.pipe_closed_after) {
    close(pipe_ends[1]);
    char buffer[512];
    while (piped.size() < *options.pipe_closed_after) {
      const ssize_t got = read(pipe_ends[0], buffer,
                               std::min(sizeof buffer, *options.pipe_closed_after - piped.size()));
      if (got <= 0) {
        break;
      }
      piped.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
  }
  int wait_status = 0;
  if (options.time_limit) {
    const auto deadline = std::chrono::steady_clock::now() + *options.time_limit;
    while (waitpid(child, &wait_status, WNOHANG) != child) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        while (waitpid(child, &wait_status, 0) < 0) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    while (waitpid(child, &wait_status, 0) < 0) {
    }
  }
  ProgramResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  if (options.pipe_closed_after) {
    result.output = std::move(piped);
    return result;
  }
  std::ifstream in(output_path, std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(in), {});
  if (options.standard_output_path.empty()) {
    std::filesystem::remove(output_path);
  }
  return result;
}

std::vector<std::string> program_command(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = runner_for(VARLOSK_BINARY);
  command.emplace_back(VARLOSK_BINARY);
  command.insert(command.end(), arguments.begin(), arguments.end());
  record_program_start(command);
  return command;
}

std::string program_command_line(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& word : program_command(arguments)) {
    line += (line.empty() ? "" : " ") + test::shell_quoted(word);
  }
  return line;
}

std::string without_locations(const std::string& transcript) {
  static const std::regex location(" at address [0-9A-F]{4}:[0-9A-F]{4}");
  return std::regex_replace(transcript, location, " at address SSSS:OOOO");
}

std::string banner(const std::string& shown_name) {
  return " \r\nVarlosk\r\nSplits a paged text into ODD.TXT and EVEN.TXT for two-sided "
         "printing.\r\n \r\nNow processing " +
         shown_name + "\r\n \r\n";
}

std::string report(const std::string& text) {
  return "\r\n" + text + " in module VARLOSK  at address SSSS:OOOO\r\n";
}

} // namespace varlosk::testing
