#pragma once

// A command run on a fresh pseudo-terminal that is its controlling terminal, with the test
// as the terminal: every byte the command writes is kept, and the test types its input and
// answers its queries.

#include "support/pseudo_terminal.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace varlosk::testing {

struct PtyOptions {
  int columns = 80;
  int rows = 25;
  std::string term = "xterm-256color";
  std::string locale = "C.UTF-8";
  // Where the command's standard input and output are instead of the terminal; empty: the
  // terminal.
  std::string standard_input_file;
  std::string standard_output_file;
  // More NAME=value settings for the command.
  std::vector<std::string> environment;
};

class PtySession {
public:
  PtySession(const std::vector<std::string>& command, PtyOptions options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads what the command writes until the output holds `text` or the deadline passes;
  // whether it does.
  bool read_until(std::string_view text, std::chrono::milliseconds deadline);
  // Bytes for the command's terminal input, as typed or as a terminal's answer.
  void send(std::string_view bytes);
  // Reads to the command's end: its exit status, or nothing at the deadline.
  std::optional<int> wait_for_exit(std::chrono::milliseconds deadline);

  // The terminal's modes as they stand (both sides share them).
  [[nodiscard]] termios terminal_modes() const;

  // Everything the command has written to the terminal so far.
  [[nodiscard]] const std::string& output() const { return output_; }
  // The command's process, for a signal sent from outside; -1 once it has ended.
  [[nodiscard]] pid_t pid() const { return child_; }

private:
  // Takes what is ready within `wait`; false once the terminal has no writer left.
  bool read_some(std::chrono::milliseconds wait);

  PseudoTerminal terminal_;
  pid_t child_ = -1;
  std::string output_;
};

// The modes of a fresh pseudo-terminal that nobody has changed: what a program must leave
// behind.
termios fresh_terminal_modes();
// Whether two terminals' modes are the same, flags and control characters.
bool same_modes(const termios& left, const termios& right);

} // namespace varlosk::testing
