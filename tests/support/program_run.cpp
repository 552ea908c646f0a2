/*
 * Starts the program under test and collects its output and exit status, and builds the texts its
 * output is compared with. run_program() puts together runner, program and arguments, has the
 * child started, reads its output from a file or a pipe and waits for it. program_command() and
 * program_command_line() give the command to callers that start it themselves, and record it as a
 * start all the same. without_locations() and report() write the same placeholder for an address,
 * so a transcript must go through the first before it is compared with the second.
 */
#include "support/program_run.h"

#include "support/child_process.h"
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

namespace varlosk::testing {

// An unset variable and an empty one both mean that no Windows build is named.
std::string windows_build() {
  const char* named = std::getenv("VARLOSK_WINDOWS_BUILD");
  return named != nullptr ? named : "";
}

std::string program_under_test() {
  return windows_build().empty() ? VARLOSK_BINARY : windows_build() + "/varlosk.exe";
}

// Runner words that are set take precedence; the wine script is added only when there are none and
// the program is an .exe.
std::vector<std::string> runner_for(const std::string& program) {
  std::vector<std::string> runner = runner_words();
  if (runner.empty() && program.ends_with(".exe")) {
    runner.push_back(VARLOSK_SOURCE_DIR "/tests/windows/run-under-wine");
  }
  return runner;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory, const ProgramOptions& options) {
  // By default the output goes beside the run's directory, not into it: /x/run gives
  // /x/run.stdout, so the program's own files stay alone there. A given path is taken from the
  // directory, unless it is absolute.
  const std::filesystem::path output_path =
      options.standard_output_path.empty()
          ? directory.parent_path() / (directory.filename().string() + ".stdout")
          : directory / options.standard_output_path;
  const std::vector<std::string> runner = runner_for(program);
  // Another user may not reach the build tree (a checkout in a private directory, such as
  // one made by mktemp -d): that user runs a copy in a scratch directory open to all.
  std::optional<ScratchDirectory> reachable;
  CommandSetUp set_up;
  set_up.command = runner;
  // The program has to be the last word until the user branch is done, since that branch replaces
  // it through back(); the arguments are added only afterwards.
  set_up.command.push_back(program);
  if (options.user) {
    namespace fs = std::filesystem;
    reachable.emplace();
    fs::permissions(reachable->path(), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    set_up.command.back() = reachable->file(fs::path(program).filename().string());
    fs::copy_file(program, set_up.command.back());
    // So does a runner of the source tree (wine's).
    for (std::size_t word = 0; word < runner.size(); ++word) {
      if (runner[word].starts_with(VARLOSK_SOURCE_DIR "/")) {
        // The runner's words come first in the command, so a word has the same index in both
        // lists.
        set_up.command[word] = reachable->file(fs::path(runner[word]).filename().string());
        fs::copy_file(runner[word], set_up.command[word]);
      }
    }
    // The tests' temporary directory may be closed to that user; a runner (valgrind) needs
    // one it can write.
    const std::string temporary = reachable->file("tmp");
    fs::create_directory(temporary);
    // The user's number serves as the group's as well. Giving the directory away needs the test to
    // run with the right to do so.
    if (chown(temporary.c_str(), *options.user, *options.user) != 0) {
      throw std::runtime_error("chown " + temporary + ": " + std::strerror(errno));
    }
    set_up.environment.push_back("TMPDIR=" + temporary);
    set_up.user = options.user;
  }
  set_up.command.insert(set_up.command.end(), arguments.begin(), arguments.end());
  set_up.directory = directory.string();
  set_up.standard_input_path = options.standard_input;
  set_up.standard_output_path = output_path.string();

  // The test's end alone reads the pipe: once it closes, the program's writes fail.
  int pipe_ends[2] = {-1, -1};
  if (options.pipe_closed_after) {
    // O_CLOEXEC keeps the read end from staying open in the program, where it would count as a
    // reader and let writes go on succeeding.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    set_up.standard_output = pipe_ends[1];
  }
  record_program_start(set_up.command);
  const pid_t child = start_command(set_up);
  std::string piped;
  if (options.pipe_closed_after) {
    // While this copy of the write end is open, read would never see the end of the output of a
    // program that writes less than the limit.
    close(pipe_ends[1]);
    char buffer[512];
    while (piped.size() < *options.pipe_closed_after) {
      // Asks for no more than is still wanted: with a limit of 600, at most 512 bytes and then the
      // rest. A limit of 0 skips the loop and closes the pipe at once.
      const ssize_t got = read(pipe_ends[0], buffer,
                               std::min(sizeof buffer, *options.pipe_closed_after - piped.size()));
      if (got <= 0) {
        break;
      }
      piped.append(buffer, static_cast<std::size_t>(got));
    }
    // This has to come before the wait: with the pipe open but no longer read, a program that
    // filled it would block and never end.
    close(pipe_ends[0]);
  }
  int status = 0;
  if (options.time_limit) {
    const auto deadline = std::chrono::steady_clock::now() + *options.time_limit;
    while (waitpid(child, &status, WNOHANG) != child) {
      if (std::chrono::steady_clock::now() > deadline) {
        // The wait after the kill collects the child, and the status then tells of the signal,
        // unless the program ended just before it.
        kill(child, SIGKILL);
        status = wait_status(child);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    status = wait_status(child);
  }
  ProgramResult result;
  result.status = status_of(status);
  if (options.pipe_closed_after) {
    result.output = std::move(piped);
    return result;
  }
  std::ifstream in(output_path, std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(in), {});
  // Only the file chosen here is removed; one the caller named stays for the caller to look at.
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
    line += (line.empty() ? "" : " ") + testing::shell_quoted(word);
  }
  return line;
}

std::string without_locations(const std::string& transcript) {
  // Takes exactly four upper-case hex digits on each side, so " at address 2C4D:01F3" becomes " at
  // address SSSS:OOOO". Only one blank before "at" belongs to the match, so the two that report()
  // writes there survive in a transcript.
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
