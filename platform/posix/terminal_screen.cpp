#include "platform/posix/terminal_screen.h"

#include "platform/posix/cursor_report.h"
#include "platform/posix/glyphs.h"
#include "platform/posix/host_retry.h"
#include "platform/posix/job_control.h"
#include "platform/posix/raw_terminal_input.h"
#include "platform/posix/terminal_cells.h"
#include "platform/posix/terminal_keyboard.h"
#include "platform/posix/terminal_restore.h"
#include "platform/posix/terminal_size.h"
#include "platform/posix/terminfo_caps.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace varlosk::posix {

namespace {

constexpr int standard_input_fd = 0;
constexpr int standard_output_fd = 1;

// The size of a terminal that reports none and whose description names none.
constexpr TerminalSize unknown_terminal_size{80, 24};

constexpr std::uint8_t bell = 7;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t carriage_return = 13;

constexpr std::chrono::milliseconds cursor_answer_deadline{500};

// The descriptor on which the terminal of standard output answers: standard input when it
// is that terminal, else the controlling terminal when it is. -1 when neither is.
int open_answer_channel() {
  if (same_terminal(standard_input_fd, standard_output_fd)) {
    return fcntl(standard_input_fd, F_DUPFD_CLOEXEC, 3);
  }
  const int tty =
      retry_on_interrupt([] { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (tty >= 0 && same_terminal(tty, standard_output_fd)) {
    return tty;
  }
  if (tty >= 0) {
    close(tty);
  }
  return -1;
}

} // namespace

struct TerminalScreen::State {
  // Only when standard output is the console.
  std::optional<TerminalCells> terminal;
  TerminalKeyboard keyboard;

  // The screen as the PC sees it: the top left of the terminal.
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  bool usable_text_mode = true;
  CellPosition cursor{};
  bool cursor_hidden = false;

  // The cursor as the terminal can show it: a column past the last one (a full line)
  // shows in the last column.
  [[nodiscard]] TerminalPlace shown_cursor() const {
    return {std::min<int>(cursor.row, rows - 1), std::min<int>(cursor.column, columns - 1)};
  }

  // The terminal's cursor, while on show, stands where the PC's does.
  void follow_cursor() {
    if (terminal->written() && !cursor_hidden) {
      terminal->move_cursor(shown_cursor());
    }
  }

  // Everything written so far reaches the terminal, with a visible cursor where the PC's
  // stands.
  void present() {
    if (!terminal->written()) {
      return;
    }
    follow_cursor();
    terminal->rest_cursor_at(shown_cursor());
    terminal->flush();
  }

  // The BIOS teletype's move to the next row; on the bottom row the whole screen scrolls.
  void teletype_next_row() {
    if (cursor.row >= rows - 1) {
      cursor.row = static_cast<std::uint8_t>(rows - 1);
      terminal->scroll_up(0, rows - 1, default_attribute);
    } else {
      ++cursor.row;
    }
  }

  void teletype_glyph(std::uint8_t byte) {
    if (cursor.column >= columns) {
      cursor.column = 0;
      teletype_next_row();
    }
    cursor.row = std::min<std::uint8_t>(cursor.row, static_cast<std::uint8_t>(rows - 1));
    const TerminalPlace place{cursor.row, cursor.column};
    if (place.row == rows - 1 && place.column == columns - 1 && rows > 1 &&
        terminal->cannot_write(place)) {
      // The glyph would scroll the screen as the BIOS does, but only on a terminal that
      // is exactly what its type claims: scroll first, and write the glyph where its row
      // has gone.
      terminal->scroll_up(0, rows - 1, default_attribute);
      terminal->put_cell({place.row - 1, place.column}, byte, default_attribute);
      cursor.column = 0;
      return;
    }
    terminal->put_cell(place, byte, default_attribute);
    ++cursor.column;
    if (cursor.column >= columns) {
      cursor.column = 0;
      teletype_next_row();
    }
  }

  void ask_cursor_position(const std::string& request) {
    if (request.empty()) {
      return;
    }
    const int answer_fd = open_answer_channel();
    if (answer_fd < 0) {
      return;
    }
    // A program in the background would be stopped by changing the terminal's modes.
    if (tcgetpgrp(answer_fd) == getpgrp()) {
      const CursorQuery query =
          query_cursor_position(standard_output_fd, answer_fd, request, cursor_answer_deadline);
      if (query.report) {
        usable_text_mode = true;
        cursor.row = static_cast<std::uint8_t>(std::min(query.report->row, rows - 1));
        cursor.column = static_cast<std::uint8_t>(std::min(query.report->column, columns - 1));
        terminal->cursor_is_at({query.report->row, query.report->column});
      }
      if (keyboard.is_terminal_of(answer_fd)) {
        keyboard.keep_typed_keys(query.typed_keys);
      }
    }
    close(answer_fd);
  }
};

TerminalScreen::TerminalScreen() : state_(std::make_unique<State>()) {
  State& state = *state_;
  if (isatty(standard_output_fd) != 1) {
    return;
  }
  std::optional<TerminfoCapabilities> capabilities = load_terminfo(standard_output_fd);
  if (!capabilities || !capabilities->can_address_cells()) {
    return;
  }
  // Started in the background, the console waits for the foreground before it takes the
  // terminal, so that its cursor request and its output meet the terminal as it is then.
  // One that cannot have it never takes the terminal: its transcript goes out as a stream.
  if (!wait_for_foreground(standard_output_fd)) {
    return;
  }
  const TerminalSize size = terminal_size(
      standard_output_fd,
      {capabilities->column_count > 0 ? capabilities->column_count : unknown_terminal_size.columns,
       capabilities->row_count > 0 ? capabilities->row_count : unknown_terminal_size.rows});
  const std::string request = capabilities->request_cursor_report;
  state.terminal.emplace(standard_output_fd, std::move(*capabilities), size, locale_codeset());
  state.columns = static_cast<std::uint8_t>(std::min(size.columns, most_columns));
  state.rows = static_cast<std::uint8_t>(std::min(size.rows, most_rows));
  state.usable_text_mode = false;
  state.ask_cursor_position(request);
}

TerminalScreen::~TerminalScreen() {
  restore();
}

bool TerminalScreen::is_console() const {
  return state_->terminal.has_value();
}

void TerminalScreen::restore() {
  State& state = *state_;
  state.keyboard.end();
  state.cursor_hidden = false;
  if (!state.terminal) {
    return;
  }
  TerminalCells& terminal = *state.terminal;
  const TerminalStopsHeld held;
  if (terminal.written()) {
    // The region first: setting it moves the cursor.
    terminal.whole_terminal_scrolls();
    terminal.move_cursor(state.shown_cursor());
    if (terminal.cursor_hidden()) {
      terminal.show_cursor();
    }
    terminal.use_default_rendition();
    terminal.flush();
  }
  terminal.forget_changes();
}

ScreenMode TerminalScreen::mode() {
  const State& state = *state_;
  ScreenMode mode;
  if (state.terminal) {
    mode.columns = state.columns;
    mode.rows = state.rows;
    mode.usable_text_mode = state.usable_text_mode;
    const TerminalSize size = state.terminal->size();
    mode.text_mode_columns = static_cast<std::uint8_t>(std::min(size.columns, most_columns));
    mode.text_mode_rows = static_cast<std::uint8_t>(std::min(size.rows, 255));
  }
  return mode;
}

CellPosition TerminalScreen::cursor_position() {
  return state_->cursor;
}

// A terminal's cursor has no scan lines; the shape the PC would report is the default one.
CursorShape TerminalScreen::cursor_shape() {
  return {};
}

// A terminal's size cannot be set: the text mode is the whole terminal, up to the columns
// asked for, and its window is cleared.
void TerminalScreen::set_text_mode(std::uint8_t columns) {
  State& state = *state_;
  if (!state.terminal) {
    return;
  }
  const TerminalSize size = state.terminal->size();
  state.columns =
      static_cast<std::uint8_t>(std::clamp<int>(columns, 1, std::min(size.columns, most_columns)));
  state.rows = static_cast<std::uint8_t>(std::min(size.rows, 255));
  state.usable_text_mode = true;
  for (int row = 0; row + 1 < state.rows; ++row) {
    state.terminal->blank_row(row, state.columns, default_attribute);
  }
  state.cursor = {};
  state.follow_cursor();
}

void TerminalScreen::store_cells(CellPosition first, std::span<const std::uint8_t> bytes,
                                 std::uint8_t attribute) {
  State& state = *state_;
  if (!state.terminal || first.row >= state.rows) {
    return;
  }
  int column = first.column;
  for (const std::uint8_t byte : bytes) {
    if (column >= state.columns) {
      break;
    }
    state.terminal->put_cell({first.row, column}, byte, attribute);
    ++column;
  }
}

void TerminalScreen::scroll_up(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  State& state = *state_;
  const int last = std::min<int>(bottom, state.rows - 1);
  if (!state.terminal || top > last) {
    return;
  }
  state.terminal->scroll_up(top, last, attribute);
  state.follow_cursor();
}

void TerminalScreen::clear_rows(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  State& state = *state_;
  const int last = std::min<int>(bottom, state.rows - 1);
  if (!state.terminal || top > last) {
    return;
  }
  for (int row = top; row <= last; ++row) {
    state.terminal->blank_row(row, state.columns, attribute);
  }
  state.follow_cursor();
}

// While the cursor is hidden a move is only noted; the terminal hears of it when it
// matters.
void TerminalScreen::set_cursor_position(CellPosition position) {
  State& state = *state_;
  state.cursor = position;
  if (state.terminal && !state.cursor_hidden) {
    state.terminal->move_cursor(state.shown_cursor());
  }
}

void TerminalScreen::hide_cursor() {
  State& state = *state_;
  state.cursor_hidden = true;
  if (state.terminal) {
    state.terminal->hide_cursor();
  }
}

// The cursor's shape has no counterpart on a terminal: it is shown in the terminal's
// normal form.
void TerminalScreen::show_cursor(CursorShape /*shape*/) {
  State& state = *state_;
  state.cursor_hidden = false;
  if (!state.terminal) {
    return;
  }
  // The region first: setting it moves the cursor.
  state.terminal->whole_terminal_scrolls();
  state.terminal->move_cursor(state.shown_cursor());
  state.terminal->show_cursor();
}

// What the calls since the last time gathered goes to the terminal in one write.
void TerminalScreen::present() {
  State& state = *state_;
  if (state.terminal) {
    state.present();
  }
}

void TerminalScreen::teletype(std::uint8_t byte) {
  State& state = *state_;
  if (!state.terminal) {
    return;
  }
  switch (byte) {
  case bell:
    state.terminal->ring_bell();
    break;
  case carriage_return:
    state.cursor.column = 0;
    break;
  case line_feed:
    // The column stays; only the row moves.
    state.teletype_next_row();
    break;
  default:
    state.teletype_glyph(byte);
    break;
  }
  state.present();
}

void TerminalScreen::when_ended_from_outside(std::function<void()> tell) {
  state_->keyboard.when_ended_from_outside(std::move(tell));
}

bool TerminalScreen::has_keyboard() {
  State& state = *state_;
  if (!state.keyboard.available()) {
    return false;
  }
  // From the moment the keyboard is in use, keys are neither echoed nor edited.
  state.keyboard.begin();
  return true;
}

std::uint8_t TerminalScreen::read_key() {
  State& state = *state_;
  if (state.terminal) {
    state.present();
  }
  return state.keyboard.read_key();
}

} // namespace varlosk::posix
