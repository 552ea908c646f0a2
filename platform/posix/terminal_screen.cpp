#include "platform/posix/terminal_screen.h"

#include "platform/posix/cursor_report.h"
#include "platform/posix/glyphs.h"
#include "platform/posix/host_retry.h"
#include "platform/posix/job_control.h"
#include "platform/posix/terminal_identity.h"
#include "platform/posix/terminal_restore.h"
#include "platform/posix/terminal_size.h"
#include "platform/posix/terminfo_caps.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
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

// The cursor as the terminal can show it: a column past the last one (a full line)
// shows in the last column.
TerminalPlace TerminalScreen::shown_cursor() const {
  return {std::min<int>(cursor_.row, rows_ - 1), std::min<int>(cursor_.column, columns_ - 1)};
}

void TerminalScreen::follow_cursor() {
  if (terminal_->written() && !cursor_hidden_) {
    terminal_->move_cursor(shown_cursor());
  }
}

// The BIOS teletype's move to the next row; on the bottom row the whole screen scrolls.
void TerminalScreen::teletype_next_row() {
  if (cursor_.row >= rows_ - 1) {
    cursor_.row = static_cast<std::uint8_t>(rows_ - 1);
    terminal_->scroll_up(0, rows_ - 1, default_attribute);
  } else {
    ++cursor_.row;
  }
}

void TerminalScreen::teletype_glyph(std::uint8_t byte) {
  if (cursor_.column >= columns_) {
    cursor_.column = 0;
    teletype_next_row();
  }
  cursor_.row = std::min<std::uint8_t>(cursor_.row, static_cast<std::uint8_t>(rows_ - 1));
  const TerminalPlace place{cursor_.row, cursor_.column};
  if (place.row == rows_ - 1 && place.column == columns_ - 1 && rows_ > 1 &&
      terminal_->cannot_write(place)) {
    // The glyph would scroll the screen as the BIOS does, but only on a terminal that
    // is exactly what its type claims: scroll first, and write the glyph where its row
    // has gone.
    terminal_->scroll_up(0, rows_ - 1, default_attribute);
    terminal_->put_cell({place.row - 1, place.column}, byte, default_attribute);
    cursor_.column = 0;
    return;
  }
  terminal_->put_cell(place, byte, default_attribute);
  ++cursor_.column;
  if (cursor_.column >= columns_) {
    cursor_.column = 0;
    teletype_next_row();
  }
}

void TerminalScreen::ask_cursor_position(const std::string& request) {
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
      usable_text_mode_ = true;
      cursor_.row = static_cast<std::uint8_t>(std::min(query.report->row, rows_ - 1));
      cursor_.column = static_cast<std::uint8_t>(std::min(query.report->column, columns_ - 1));
      terminal_->cursor_is_at({query.report->row, query.report->column});
    }
    if (keyboard_.is_terminal_of(answer_fd)) {
      keyboard_.keep_typed_keys(query.typed_keys);
    }
  }
  close(answer_fd);
}

TerminalScreen::TerminalScreen() {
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
  terminal_.emplace(standard_output_fd, std::move(*capabilities), size, locale_codeset());
  columns_ = static_cast<std::uint8_t>(std::min(size.columns, most_columns));
  rows_ = static_cast<std::uint8_t>(std::min(size.rows, most_rows));
  usable_text_mode_ = false;
  ask_cursor_position(request);
}

TerminalScreen::~TerminalScreen() {
  restore();
}

bool TerminalScreen::is_console() const {
  return terminal_.has_value();
}

void TerminalScreen::restore() {
  keyboard_.end();
  cursor_hidden_ = false;
  if (!terminal_) {
    return;
  }
  TerminalCells& terminal = *terminal_;
  const TerminalStopsHeld held;
  if (terminal.written()) {
    // The region first: setting it moves the cursor.
    terminal.whole_terminal_scrolls();
    terminal.move_cursor(shown_cursor());
    if (terminal.cursor_hidden()) {
      terminal.show_cursor();
    }
    terminal.use_default_rendition();
    terminal.flush();
  }
  terminal.forget_changes();
}

ScreenMode TerminalScreen::mode() {
  ScreenMode mode;
  if (terminal_) {
    mode.columns = columns_;
    mode.rows = rows_;
    mode.usable_text_mode = usable_text_mode_;
    const TerminalSize size = terminal_->size();
    mode.text_mode_columns = static_cast<std::uint8_t>(std::min(size.columns, most_columns));
    mode.text_mode_rows = static_cast<std::uint8_t>(std::min(size.rows, 255));
  }
  return mode;
}

CellPosition TerminalScreen::cursor_position() {
  return cursor_;
}

// A terminal's cursor has no scan lines; the shape the PC would report is the default one.
CursorShape TerminalScreen::cursor_shape() {
  return {};
}

// A terminal's size cannot be set: the text mode is the whole terminal, up to the columns
// asked for, and its window is cleared.
void TerminalScreen::set_text_mode(std::uint8_t columns) {
  if (!terminal_) {
    return;
  }
  const TerminalSize size = terminal_->size();
  columns_ =
      static_cast<std::uint8_t>(std::clamp<int>(columns, 1, std::min(size.columns, most_columns)));
  rows_ = static_cast<std::uint8_t>(std::min(size.rows, 255));
  usable_text_mode_ = true;
  for (int row = 0; row + 1 < rows_; ++row) {
    terminal_->blank_row(row, columns_, default_attribute);
  }
  cursor_ = {};
  follow_cursor();
}

void TerminalScreen::store_cells(CellPosition first, std::span<const std::uint8_t> bytes,
                                 std::uint8_t attribute) {
  if (!terminal_ || first.row >= rows_) {
    return;
  }
  int column = first.column;
  for (const std::uint8_t byte : bytes) {
    if (column >= columns_) {
      break;
    }
    terminal_->put_cell({first.row, column}, byte, attribute);
    ++column;
  }
}

void TerminalScreen::scroll_up(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  const int last = std::min<int>(bottom, rows_ - 1);
  if (!terminal_ || top > last) {
    return;
  }
  terminal_->scroll_up(top, last, attribute);
  follow_cursor();
}

void TerminalScreen::clear_rows(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  const int last = std::min<int>(bottom, rows_ - 1);
  if (!terminal_ || top > last) {
    return;
  }
  for (int row = top; row <= last; ++row) {
    terminal_->blank_row(row, columns_, attribute);
  }
  follow_cursor();
}

// While the cursor is hidden a move is only noted; the terminal hears of it when it
// matters.
void TerminalScreen::set_cursor_position(CellPosition position) {
  cursor_ = position;
  if (terminal_ && !cursor_hidden_) {
    terminal_->move_cursor(shown_cursor());
  }
}

void TerminalScreen::hide_cursor() {
  cursor_hidden_ = true;
  if (terminal_) {
    terminal_->hide_cursor();
  }
}

// The cursor's shape has no counterpart on a terminal: it is shown in the terminal's
// normal form.
void TerminalScreen::show_cursor(CursorShape /*shape*/) {
  cursor_hidden_ = false;
  if (!terminal_) {
    return;
  }
  // The region first: setting it moves the cursor.
  terminal_->whole_terminal_scrolls();
  terminal_->move_cursor(shown_cursor());
  terminal_->show_cursor();
}

// What the calls since the last time gathered goes to the terminal in one write, with a
// visible cursor where the PC's stands.
void TerminalScreen::present() {
  if (!terminal_ || !terminal_->written()) {
    return;
  }
  follow_cursor();
  terminal_->rest_cursor_at(shown_cursor());
  terminal_->flush();
}

void TerminalScreen::teletype(std::uint8_t byte) {
  if (!terminal_) {
    return;
  }
  switch (byte) {
  case bell:
    terminal_->ring_bell();
    break;
  case carriage_return:
    cursor_.column = 0;
    break;
  case line_feed:
    // The column stays; only the row moves.
    teletype_next_row();
    break;
  default:
    teletype_glyph(byte);
    break;
  }
  present();
}

void TerminalScreen::when_ended_from_outside(std::function<void()> tell) {
  keyboard_.when_ended_from_outside(std::move(tell));
}

bool TerminalScreen::has_keyboard() {
  if (!keyboard_.available()) {
    return false;
  }
  // From the moment the keyboard is in use, keys are neither echoed nor edited.
  keyboard_.begin();
  return true;
}

std::uint8_t TerminalScreen::read_key() {
  present();
  return keyboard_.read_key();
}

} // namespace varlosk::posix
