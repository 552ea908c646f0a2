#pragma once

// A real terminal for tests: a command run in the pane of a private tmux server of a
// chosen size, the pane's cells and cursor read back, keys typed into it. Every pane has
// a server of its own, so tests may run side by side.

#include "support/scratch_directory.h"

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace varlosk::testing {

using varlosk::testing::ScratchDirectory;

struct PaneCursor {
  int column = 0;
  int row = 0;
  bool visible = true;
  bool alternate_screen = false;

  friend bool operator==(const PaneCursor&, const PaneCursor&) = default;
};

std::ostream& operator<<(std::ostream& out, const PaneCursor& cursor);

struct PaneState {
  // Every row of the pane as UTF-8 text, trailing blanks dropped.
  std::vector<std::string> rows;
  PaneCursor cursor;
  // The rows that scroll, 0-based, both included.
  int scroll_region_top = 0;
  int scroll_region_bottom = 0;
};

struct PaneOptions {
  int columns = 80;
  int rows = 25;
  std::string term = "tmux-256color";
  std::string locale = "C.UTF-8";
  // Bytes the pane shows before the command starts (LF arrives as CR LF).
  std::string prelude;
  // Empty: the test's own working directory.
  std::string working_directory;
  // More NAME=value settings for the command.
  std::vector<std::string> environment;
};

// Long enough for a loaded machine and a sanitized build; only a failing test waits it out.
inline constexpr std::chrono::milliseconds pane_deadline{20000};

class TmuxPane {
public:
  TmuxPane(const std::vector<std::string>& command, PaneOptions options = {});
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The command's exit status once it has ended and the pane shows everything it wrote;
  // nothing when it still runs at the deadline.
  std::optional<int> wait_for_exit(std::chrono::milliseconds deadline = pane_deadline);

  [[nodiscard]] PaneState state() const;
  // Reads the pane until `done` holds, the command has ended or the deadline passes; the
  // state last read.
  PaneState wait_until(const std::function<bool(const PaneState&)>& done,
                       std::chrono::milliseconds deadline = pane_deadline) const;
  // Types `bytes` as the terminal's keyboard would send them.
  void type(std::string_view bytes) const;
  // A tmux format expanded for the pane, such as "#{window_bell_flag}" or "#{pane_tty}".
  [[nodiscard]] std::string display(const std::string& format) const;

  // Where the test keeps its files for the command.
  [[nodiscard]] const ScratchDirectory& scratch() const { return scratch_; }

private:
  std::string tmux(std::vector<std::string> arguments) const;

  ScratchDirectory scratch_;
  // The server's socket, in the scratch directory, so that it goes with it.
  std::string socket_;
  std::string sentinel_;
  int rows_;
};

// `word` quoted for the POSIX shell.
std::string shell_quoted(std::string_view word);

} // namespace varlosk::testing
