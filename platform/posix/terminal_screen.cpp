#include "platform/posix/terminal_screen.h"

#include "platform/posix/cursor_report.h"
#include "platform/posix/glyphs.h"
#include "platform/posix/host_retry.h"
#include "platform/posix/raw_terminal_input.h"
#include "platform/posix/terminal_keyboard.h"
#include "platform/posix/terminal_output.h"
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

constexpr int most_columns = 254;
constexpr int most_rows = 255;
// The size of a terminal that reports none and whose description names none.
constexpr TerminalSize unknown_terminal_size{80, 24};
constexpr std::uint8_t text_mode_rows = 25;

constexpr std::uint8_t default_attribute = 7;
constexpr std::uint8_t bell = 7;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t carriage_return = 13;

constexpr std::chrono::milliseconds cursor_answer_deadline{500};
constexpr std::size_t flush_threshold = 8192;

struct Region {
  int top = 0;
  int bottom = 0;

  friend bool operator==(Region, Region) = default;
};

struct Place {
  int row = 0;
  int column = 0;

  friend bool operator==(Place, Place) = default;
};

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
  bool console = false;
  TerminfoCapabilities capabilities;
  GlyphTable glyphs;
  TerminalSize terminal;
  TerminalOutput output{standard_output_fd};
  TerminalKeyboard keyboard;

  // The screen as the PC sees it: the top left of the terminal.
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  bool usable_text_mode = true;
  CellPosition cursor{};
  bool cursor_hidden = false;

  // What is known of the terminal itself.
  bool written = false;
  Region region;
  std::optional<Place> terminal_cursor;
  std::optional<std::uint8_t> rendition;
  bool hidden_on_terminal = false;
  // Since the last restore(): what an end by a signal must put back.
  bool region_ever_set = false;
  bool ever_hidden = false;
  std::string reset_sequence;

  [[nodiscard]] Region whole_terminal() const { return {0, terminal.rows - 1}; }
  [[nodiscard]] Region whole_screen() const { return {0, rows - 1}; }

  // The cursor as the terminal can show it: a column past the last one (a full line)
  // shows in the last column.
  [[nodiscard]] Place shown_cursor() const {
    return {std::min<int>(cursor.row, rows - 1), std::min<int>(cursor.column, columns - 1)};
  }

  void emit(std::string_view bytes) {
    if (bytes.empty()) {
      return;
    }
    output.add(bytes);
    written = true;
    if (output.pending_size() >= flush_threshold) {
      flush();
    }
  }

  void flush() {
    update_reset_sequence();
    output.flush();
  }

  // Everything written so far reaches the terminal, with a visible cursor where the PC's
  // stands.
  void present() {
    if (!written) {
      return;
    }
    if (!cursor_hidden) {
      move_to(shown_cursor());
    }
    flush();
  }

  void update_reset_sequence() {
    std::string sequence;
    if (written) {
      if (region_ever_set) {
        sequence += with_parameters(capabilities.set_scroll_region, 0, terminal.rows - 1);
      }
      const Place place = shown_cursor();
      sequence += with_parameters(capabilities.move_cursor, place.row, place.column);
      if (ever_hidden) {
        sequence += capabilities.show_cursor;
      }
      sequence += capabilities.plain_rendition;
    }
    if (sequence != reset_sequence) {
      reset_sequence = sequence;
      set_screen_reset_sequence(reset_sequence);
    }
  }

  void move_to(Place place) {
    if (terminal_cursor == place) {
      return;
    }
    emit(with_parameters(capabilities.move_cursor, place.row, place.column));
    terminal_cursor = place;
  }

  void use_rendition(std::uint8_t attribute) {
    if (rendition == attribute) {
      return;
    }
    emit(rendition_of_attribute(capabilities, attribute));
    rendition = attribute;
  }

  // The change moves the terminal's cursor to somewhere the type does not promise.
  void set_region(Region wanted) {
    if (region == wanted) {
      return;
    }
    emit(with_parameters(capabilities.set_scroll_region, wanted.top, wanted.bottom));
    region = wanted;
    region_ever_set = true;
    terminal_cursor.reset();
  }

  [[nodiscard]] bool margins_switchable() const {
    return !capabilities.margins_off.empty() && !capabilities.margins_on.empty();
  }

  // A terminal that wraps as soon as its last column is written (no delayed wrap) scrolls
  // when that happens at the bottom of its scroll region or screen.
  [[nodiscard]] bool wraps_at_once(Place place) const {
    const bool scroll_edge = place.column == terminal.columns - 1 &&
                             (place.row == region.bottom || place.row == terminal.rows - 1);
    return scroll_edge && capabilities.wraps_automatically && !capabilities.wrap_is_delayed;
  }

  // Writes one cell; a cell that the terminal cannot write without scrolling stays as it
  // is.
  void put_cell(Place place, std::uint8_t byte, std::uint8_t attribute) {
    const bool switch_margins = wraps_at_once(place);
    if (switch_margins && !margins_switchable()) {
      return;
    }
    use_rendition(attribute);
    move_to(place);
    if (switch_margins) {
      emit(capabilities.margins_off);
    }
    emit(glyphs[byte]);
    if (switch_margins) {
      emit(capabilities.margins_on);
    }
    // After the last column the terminal's own wrap, delayed or not, decides where its
    // cursor is: the next cell is always addressed.
    if (place.column == terminal.columns - 1) {
      terminal_cursor.reset();
    } else {
      terminal_cursor = Place{place.row, place.column + 1};
    }
  }

  void blank_row(int row, std::uint8_t attribute) {
    use_rendition(attribute);
    if (capabilities.erase_to_line_end.empty()) {
      for (int column = 0; column < columns; ++column) {
        put_cell({row, column}, ' ', attribute);
      }
      return;
    }
    move_to({row, 0});
    emit(capabilities.erase_to_line_end);
  }

  void scroll_rows(int top, int bottom, std::uint8_t attribute) {
    if (top == bottom) {
      // A scroll region needs two rows; one row scrolled is one row blanked.
      blank_row(top, attribute);
      return;
    }
    use_rendition(attribute);
    if (!capabilities.set_scroll_region.empty()) {
      set_region({top, bottom});
      move_to({bottom, 0});
      emit(capabilities.scroll_text_up.empty() ? std::string_view("\n")
                                               : std::string_view(capabilities.scroll_text_up));
      terminal_cursor.reset();
      return;
    }
    // Without a scroll region: the top row goes, and a blank row pushed in below the
    // window brings the rows beneath it back to their places.
    move_to({top, 0});
    emit(capabilities.delete_row);
    terminal_cursor.reset();
    if (bottom < terminal.rows - 1) {
      move_to({bottom, 0});
      emit(capabilities.insert_row);
      terminal_cursor.reset();
    }
  }

  // The BIOS teletype's move to the next row; on the bottom row the whole screen scrolls.
  void teletype_next_row() {
    if (cursor.row >= rows - 1) {
      cursor.row = static_cast<std::uint8_t>(rows - 1);
      scroll_rows(0, rows - 1, default_attribute);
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
    const Place place{cursor.row, cursor.column};
    if (place.row == rows - 1 && place.column == columns - 1 && rows > 1 && wraps_at_once(place) &&
        !margins_switchable()) {
      // The glyph would scroll the screen as the BIOS does, but only on a terminal that
      // is exactly what its type claims: scroll first, and write the glyph where its row
      // has gone.
      scroll_rows(0, rows - 1, default_attribute);
      put_cell({place.row - 1, place.column}, byte, default_attribute);
      cursor.column = 0;
      return;
    }
    put_cell(place, byte, default_attribute);
    ++cursor.column;
    if (cursor.column >= columns) {
      cursor.column = 0;
      teletype_next_row();
    }
  }

  void ask_cursor_position() {
    if (capabilities.request_cursor_report.empty()) {
      return;
    }
    const int answer_fd = open_answer_channel();
    if (answer_fd < 0) {
      return;
    }
    // A program in the background would be stopped by changing the terminal's modes.
    if (tcgetpgrp(answer_fd) == getpgrp()) {
      const CursorQuery query =
          query_cursor_position(standard_output_fd, answer_fd, capabilities.request_cursor_report,
                                cursor_answer_deadline);
      if (query.report) {
        usable_text_mode = true;
        cursor.row = static_cast<std::uint8_t>(std::min(query.report->row, rows - 1));
        cursor.column = static_cast<std::uint8_t>(std::min(query.report->column, columns - 1));
        terminal_cursor = Place{query.report->row, query.report->column};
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
  state.console = true;
  state.capabilities = std::move(*capabilities);
  const TerminfoCapabilities& found = state.capabilities;
  state.terminal =
      terminal_size(standard_output_fd,
                    {found.column_count > 0 ? found.column_count : unknown_terminal_size.columns,
                     found.row_count > 0 ? found.row_count : unknown_terminal_size.rows});
  state.columns = static_cast<std::uint8_t>(std::min(state.terminal.columns, most_columns));
  state.rows = static_cast<std::uint8_t>(std::min(state.terminal.rows, most_rows));
  state.region = state.whole_terminal();
  state.glyphs = code_page_437_glyphs(locale_codeset());
  state.usable_text_mode = false;
  state.ask_cursor_position();
}

TerminalScreen::~TerminalScreen() {
  restore();
}

bool TerminalScreen::is_console() const {
  return state_->console;
}

void TerminalScreen::restore() {
  State& state = *state_;
  state.keyboard.end();
  if (state.console && state.written) {
    state.set_region(state.whole_terminal());
    state.move_to(state.shown_cursor());
    if (state.hidden_on_terminal) {
      state.emit(state.capabilities.show_cursor);
      state.hidden_on_terminal = false;
    }
    state.cursor_hidden = false;
    state.use_rendition(default_attribute);
    state.output.flush();
  }
  state.region_ever_set = false;
  state.ever_hidden = false;
  if (!state.reset_sequence.empty()) {
    state.reset_sequence.clear();
    set_screen_reset_sequence({});
  }
}

ScreenMode TerminalScreen::mode() {
  const State& state = *state_;
  ScreenMode mode;
  if (state.console) {
    mode.columns = state.columns;
    mode.rows = state.rows;
    mode.usable_text_mode = state.usable_text_mode;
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

// A terminal's size cannot be set: the mode is the terminal's top left as far as it
// reaches, and the window of that mode is cleared.
void TerminalScreen::set_text_mode(std::uint8_t columns) {
  State& state = *state_;
  if (!state.console) {
    return;
  }
  state.columns = static_cast<std::uint8_t>(
      std::clamp<int>(columns, 1, std::min(state.terminal.columns, most_columns)));
  state.rows = static_cast<std::uint8_t>(std::min<int>(text_mode_rows, state.terminal.rows));
  state.usable_text_mode = true;
  for (int row = 0; row + 1 < state.rows; ++row) {
    state.blank_row(row, default_attribute);
  }
  state.cursor = {};
  state.present();
}

void TerminalScreen::store_cells(CellPosition first, std::span<const std::uint8_t> bytes,
                                 std::uint8_t attribute) {
  State& state = *state_;
  if (!state.console || first.row >= state.rows) {
    return;
  }
  int column = first.column;
  for (const std::uint8_t byte : bytes) {
    if (column >= state.columns) {
      break;
    }
    state.put_cell({first.row, column}, byte, attribute);
    ++column;
  }
}

void TerminalScreen::scroll_up(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  State& state = *state_;
  const int last = std::min<int>(bottom, state.rows - 1);
  if (!state.console || top > last) {
    return;
  }
  state.scroll_rows(top, last, attribute);
  state.present();
}

void TerminalScreen::clear_rows(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  State& state = *state_;
  const int last = std::min<int>(bottom, state.rows - 1);
  if (!state.console || top > last) {
    return;
  }
  for (int row = top; row <= last; ++row) {
    state.blank_row(row, attribute);
  }
  state.present();
}

// While the cursor is hidden a move is only noted; the terminal hears of it when it
// matters. Output reaches the terminal at each change of row, so progress shows line by
// line.
void TerminalScreen::set_cursor_position(CellPosition position) {
  State& state = *state_;
  const bool new_row = position.row != state.cursor.row;
  state.cursor = position;
  if (!state.console) {
    return;
  }
  if (!state.cursor_hidden) {
    state.move_to(state.shown_cursor());
  }
  if (new_row) {
    state.present();
  }
}

void TerminalScreen::hide_cursor() {
  State& state = *state_;
  state.cursor_hidden = true;
  if (!state.console || state.capabilities.hide_cursor.empty()) {
    return;
  }
  state.emit(state.capabilities.hide_cursor);
  state.hidden_on_terminal = true;
  state.ever_hidden = true;
}

// The cursor's shape has no counterpart on a terminal: it is shown in the terminal's
// normal form.
void TerminalScreen::show_cursor(CursorShape /*shape*/) {
  State& state = *state_;
  state.cursor_hidden = false;
  if (!state.console) {
    return;
  }
  state.set_region(state.whole_terminal());
  state.move_to(state.shown_cursor());
  state.emit(state.capabilities.show_cursor);
  state.hidden_on_terminal = false;
  state.present();
}

void TerminalScreen::teletype(std::uint8_t byte) {
  State& state = *state_;
  if (!state.console) {
    return;
  }
  switch (byte) {
  case bell:
    state.emit(state.capabilities.ring_bell);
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
  if (state.console) {
    state.present();
  }
  return state.keyboard.read_key();
}

} // namespace varlosk::posix
