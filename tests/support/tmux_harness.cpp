#include "support/tmux_harness.h"

#include "support/command_run.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace varlosk::testing {

namespace {

constexpr std::chrono::milliseconds poll_interval{20};
// To tmux the = asks for exactly this session name, not a prefix of it, and the colon ends the
// session part, leaving the current window and pane.
constexpr const char* session = "=varlosk:";

// Runs `arguments` without the settings that would tie tmux to a server other than the
// test's own.
varlosk::testing::CommandResult run_tmux(const std::vector<std::string>& arguments) {
  return varlosk::testing::run_command(arguments, {}, {}, {"TMUX", "TMUX_PANE"});
}

// The process number keeps test programs running side by side apart, and the counter keeps the
// panes of one program apart.
std::string unique_name(std::string_view prefix) {
  static std::atomic<unsigned> counter{0};
  return std::string(prefix) + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

std::string trimmed(std::string row) {
  while (!row.empty() && row.back() == ' ') {
    row.pop_back();
  }
  return row;
}

// The high four bits come first: 0x1b gives 1 and 11, hence "1b".
std::string hex_byte(unsigned char byte) {
  static constexpr char digits[] = "0123456789abcdef";
  return {digits[byte >> 4], digits[byte & 15]};
}

} // namespace

std::ostream& operator<<(std::ostream& out, const PaneCursor& cursor) {
  return out << "column " << cursor.column << ", row " << cursor.row
             << (cursor.visible ? ", shown" : ", hidden")
             << (cursor.alternate_screen ? ", alternate screen" : "");
}

std::string shell_quoted(std::string_view word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quotes are closed, an escaped quote is
      // added and they are opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TmuxPane::TmuxPane(const std::vector<std::string>& command, PaneOptions options)
    : socket_(scratch_.file("tmux-server")), sentinel_(unique_name("varlosk-ended-")),
      rows_(options.rows) {
  // The prelude goes through a file and cat, so its bytes never meet the shell's quoting.
  scratch_.write("prelude", options.prelude);
  std::ostringstream wrapper;
  wrapper << "cat " << shell_quoted(scratch_.file("prelude")) << '\n';
  if (!options.working_directory.empty()) {
    wrapper << "cd " << shell_quoted(options.working_directory) << " || exit 1\n";
  }
  // The shell's own notes ("Terminated") stay out of the pane; the command's errors do not.
  wrapper << "exec 3>&2 2>/dev/null\n";
  // The subshell takes the real error output back from descriptor 3, then becomes env and so the
  // command itself. Its status is thus the command's own, ready for $? below.
  wrapper << "(exec 2>&3 3>&-; exec env -u TMUX -u TMUX_PANE LC_ALL="
          << shell_quoted(options.locale) << " LANG=" << shell_quoted(options.locale)
          << " TERM=" << shell_quoted(options.term);
  // These come after the fixed settings, and env lets the later of two equal names win, so a test
  // can override even TERM.
  for (const std::string& setting : options.environment) {
    wrapper << ' ' << shell_quoted(setting);
  }
  for (const std::string& word : command) {
    wrapper << ' ' << shell_quoted(word);
  }
  wrapper << ")\n";
  // The status must be on disk before the title changes, because wait_for_exit reads the file as
  // soon as it sees the sentinel.
  wrapper << "echo $? > " << shell_quoted(scratch_.file("exit-status")) << '\n';
  // The title changes only after the pane has taken in everything written before it.
  wrapper << "printf '\\033]2;%s\\033\\\\' " << shell_quoted(sentinel_) << '\n';
  // Keeps the pane alive after the command has ended; otherwise its cells would be gone before a
  // test could read them.
  wrapper << "exec sleep 100000\n";
  const std::string script = scratch_.write("pane.sh", wrapper.str());
  const varlosk::testing::CommandResult started =
      run_tmux({"tmux", "-u", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-s",
                "varlosk", "-x", std::to_string(options.columns), "-y",
                std::to_string(options.rows), "/bin/sh " + shell_quoted(script)});
  if (started.status != 0) {
    throw std::runtime_error("tmux new-session failed: " + started.output);
  }
}

TmuxPane::~TmuxPane() {
  // The status is ignored, as the server may be gone already.
  run_tmux({"tmux", "-S", socket_, "kill-server"});
}

std::string TmuxPane::tmux(std::vector<std::string> arguments) const {
  // Four words go in front, so arguments[4] in the message below is the tmux command that failed.
  arguments.insert(arguments.begin(), {"tmux", "-u", "-S", socket_});
  const varlosk::testing::CommandResult result = run_tmux(arguments);
  if (result.status != 0) {
    throw std::runtime_error("tmux " + arguments[4] + " failed: " + result.output);
  }
  return result.output;
}

std::optional<int> TmuxPane::wait_for_exit(std::chrono::milliseconds deadline) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const std::string title = tmux({"display", "-p", "-t", session, "#{pane_title}"});
    if (title == sentinel_ + "\n") {
      return std::stoi(scratch_.read("exit-status").value_or(""));
    }
    // The deadline is looked at only after the title, so even a deadline of zero gets one full
    // check.
    if (std::chrono::steady_clock::now() >= give_up) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(poll_interval);
  }
}

PaneState TmuxPane::state() const {
  // One command line, so that the cells and the cursor are read at the same moment.
  const std::string output =
      tmux({"capture-pane", "-p", "-N", "-t", session, ";", "display", "-p", "-t", session,
            "#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on} #{scroll_region_upper} "
            "#{scroll_region_lower}"});
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  // The capture gives one line for each row and display adds one more: 26 lines for a pane of 25
  // rows. Any other count would pair the cursor's line with the wrong data.
  if (lines.size() != static_cast<std::size_t>(rows_) + 1) {
    throw std::runtime_error("tmux gave " + std::to_string(lines.size()) + " lines for a pane of " +
                             std::to_string(rows_) + " rows");
  }
  PaneState state;
  for (int row = 0; row < rows_; ++row) {
    state.rows.push_back(trimmed(lines[static_cast<std::size_t>(row)]));
  }
  std::istringstream cursor(lines.back());
  int visible = 0;
  int alternate = 0;
  cursor >> state.cursor.column >> state.cursor.row >> visible >> alternate >>
      state.scroll_region_top >> state.scroll_region_bottom;
  state.cursor.visible = visible != 0;
  state.cursor.alternate_screen = alternate != 0;
  return state;
}

PaneState TmuxPane::wait_until(const std::function<bool(const PaneState&)>& done,
                               std::chrono::milliseconds deadline) const {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // Read before the look at the pane, so that a command that ended shows all it wrote.
    const bool ended = tmux({"display", "-p", "-t", session, "#{pane_title}"}) == sentinel_ + "\n";
    PaneState seen = state();
    // A command that has ended changes the pane no more: waiting on is waiting for nothing.
    if (done(seen) || ended || std::chrono::steady_clock::now() >= give_up) {
      return seen;
    }
    std::this_thread::sleep_for(poll_interval);
  }
}

std::string TmuxPane::display(const std::string& format) const {
  std::string expanded = tmux({"display", "-p", "-t", session, format});
  if (!expanded.empty() && expanded.back() == '\n') {
    expanded.pop_back();
  }
  return expanded;
}

void TmuxPane::type(std::string_view bytes) const {
  // With -H tmux takes each argument as a byte in hexadecimal, not as a key's name: ESC [ A is
  // sent as 1b 5b 41.
  std::vector<std::string> arguments{"send-keys", "-t", session, "-H"};
  for (const char byte : bytes) {
    arguments.push_back(hex_byte(static_cast<unsigned char>(byte)));
  }
  tmux(arguments);
}

} // namespace varlosk::testing
