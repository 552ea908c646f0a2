#pragma once

// A script of Screen calls, one per line, that the terminal tests run on the terminal
// (through screen_driver) and on the simulated PC alike:
//
//   store ROW COLUMN ATTRIBUTE TEXT    store_cells
//   scroll TOP BOTTOM ATTRIBUTE        scroll_up
//   clear TOP BOTTOM ATTRIBUTE         clear_rows
//   cursor ROW COLUMN                  set_cursor_position
//   hide | show                        hide_cursor, show_cursor
//   present                            present
//   tty TEXT                           teletype, byte by byte
//   text_mode COLUMNS                  set_text_mode
//   keyboard                           has_keyboard      reports "keyboard 0|1"
//   key                                read_key          reports "key BYTE"
//   report                             mode(), cursor_position()
//                                      reports "mode COLUMNS ROWS usable 0|1 cursor ROW COLUMN"
//   restore                            puts the terminal back, where the runner can
//   terminate                          ends the program as SIGTERM does, where the runner can
//
// Numbers are decimal or 0x hexadecimal. TEXT runs to the end of the line; \n, \r, \a,
// \\ and \xNN stand for those bytes.

#include "platform/screen.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varlosk::testing {

struct ScreenCommand {
  enum class Kind {
    store,
    scroll,
    clear,
    cursor,
    hide,
    show,
    present,
    tty,
    text_mode,
    keyboard,
    key,
    report,
    restore,
    terminate,
  };
  Kind kind = Kind::report;
  std::vector<int> numbers;
  std::string text;
};

// Throws std::invalid_argument naming the line that cannot be read.
std::vector<ScreenCommand> parse_screen_script(std::string_view script);

// The bytes that TEXT stands for.
std::string unescape_script_text(std::string_view text);

// What a runner does for the commands that are no Screen call.
struct ScriptRunner {
  std::function<void(const std::string&)> report;
  std::function<void()> restore;
  std::function<void()> terminate;
};

// Performs the commands; a command whose part of `runner` is empty throws
// std::invalid_argument.
void run_screen_script(Screen& screen, const std::vector<ScreenCommand>& commands,
                       const ScriptRunner& runner);

} // namespace varlosk::testing
