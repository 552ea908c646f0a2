#include "platform/windows/console_window.h"

#include "platform/windows/console_keys.h"
#include "platform/windows/console_restore.h"
#include "platform/windows/glyphs.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace varlosk::windows {

namespace {

constexpr DWORD run_output_mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

} // namespace

struct ConsoleWindow::State {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  bool console = false;
  // The console's colours at the start stand for the PC's attribute 7.
  WORD start_attributes = 0;
  DWORD cursor_size = 25;
  HANDLE keyboard = INVALID_HANDLE_VALUE;
  bool keyboard_tried = false;
  std::function<void()> tell_end;
  const std::array<wchar_t, 256>& glyphs = code_page_437_glyphs();

  SMALL_RECT window() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output, &info);
    return info.srWindow;
  }

  COORD at(CellPosition position) const {
    const SMALL_RECT w = window();
    return {static_cast<SHORT>(w.Left + position.column), static_cast<SHORT>(w.Top + position.row)};
  }

  WORD colours(std::uint8_t attribute) const {
    return attribute == default_attribute ? start_attributes : attribute;
  }

  void blank_row(SHORT row, SHORT left, DWORD width, std::uint8_t attribute) const {
    DWORD done = 0;
    FillConsoleOutputCharacterW(output, L' ', width, {left, row}, &done);
    FillConsoleOutputAttribute(output, colours(attribute), width, {left, row}, &done);
  }

  void write_text(const wchar_t* text, DWORD length) const {
    DWORD written = 0;
    WriteConsoleW(output, text, length, &written, nullptr);
  }
};

ConsoleWindow::ConsoleWindow() : state_(std::make_unique<State>()) {
  State& state = *state_;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  DWORD mode = 0;
  state.console = state.output != INVALID_HANDLE_VALUE &&
                  GetConsoleMode(state.output, &mode) != 0 &&
                  GetConsoleScreenBufferInfo(state.output, &info) != 0;
  if (!state.console) {
    return;
  }
  state.start_attributes = info.wAttributes;
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(state.output, &cursor) != 0) {
    state.cursor_size = cursor.dwSize;
  }
  note_output_state();
  SetConsoleMode(state.output, run_output_mode);
}

ConsoleWindow::~ConsoleWindow() {
  restore();
  if (state_->keyboard != INVALID_HANDLE_VALUE) {
    CloseHandle(state_->keyboard);
  }
}

bool ConsoleWindow::is_console() const {
  return state_->console;
}

void ConsoleWindow::restore() {
  put_back_console();
}

ScreenMode ConsoleWindow::mode() {
  ScreenMode mode;
  if (!state_->console) {
    return mode;
  }
  const SMALL_RECT w = state_->window();
  mode.columns = static_cast<std::uint8_t>(std::clamp(w.Right - w.Left + 1, 1, most_columns));
  mode.rows = static_cast<std::uint8_t>(std::clamp(w.Bottom - w.Top + 1, 2, most_rows));
  mode.text_mode_columns = mode.columns;
  mode.text_mode_rows = mode.rows;
  return mode;
}

CellPosition ConsoleWindow::cursor_position() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!state_->console || GetConsoleScreenBufferInfo(state_->output, &info) == 0) {
    return {};
  }
  const SMALL_RECT& w = info.srWindow;
  const int row = std::clamp<int>(info.dwCursorPosition.Y - w.Top, 0, w.Bottom - w.Top);
  const int column = std::clamp<int>(info.dwCursorPosition.X - w.Left, 0, w.Right - w.Left);
  return {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)};
}

CursorShape ConsoleWindow::cursor_shape() {
  // The console gives the cursor's height as a share of the cell: the PC's scan lines 0
  // to 7, counted from the bottom.
  const auto lines =
      static_cast<std::uint8_t>(std::clamp<DWORD>((state_->cursor_size * 8 + 99) / 100, 1, 8));
  return {static_cast<std::uint8_t>(8 - lines), 7};
}

void ConsoleWindow::set_text_mode(std::uint8_t /*columns*/) {
  // The console keeps its size: setting the mode clears the window.
  const ScreenMode current = mode();
  clear_rows(0, static_cast<std::uint8_t>(current.rows - 1), default_attribute);
  set_cursor_position({0, 0});
}

void ConsoleWindow::store_cells(CellPosition first, std::span<const std::uint8_t> bytes,
                                std::uint8_t attribute) {
  State& state = *state_;
  if (!state.console || bytes.empty()) {
    return;
  }
  std::vector<wchar_t> text(bytes.size());
  std::transform(bytes.begin(), bytes.end(), text.begin(),
                 [&](std::uint8_t byte) { return state.glyphs[byte]; });
  const std::vector<WORD> colours(bytes.size(), state.colours(attribute));
  const COORD where = state.at(first);
  DWORD done = 0;
  WriteConsoleOutputCharacterW(state.output, text.data(), static_cast<DWORD>(text.size()), where,
                               &done);
  WriteConsoleOutputAttribute(state.output, colours.data(), static_cast<DWORD>(colours.size()),
                              where, &done);
}

void ConsoleWindow::scroll_up(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  State& state = *state_;
  if (!state.console) {
    return;
  }
  const SMALL_RECT w = state.window();
  if (top >= bottom) {
    state.blank_row(static_cast<SHORT>(w.Top + top), w.Left,
                    static_cast<DWORD>(w.Right - w.Left + 1), attribute);
    return;
  }
  const SMALL_RECT moved = {w.Left, static_cast<SHORT>(w.Top + top + 1), w.Right,
                            static_cast<SHORT>(w.Top + bottom)};
  const COORD destination = {w.Left, static_cast<SHORT>(w.Top + top)};
  CHAR_INFO fill{};
  fill.Char.UnicodeChar = L' ';
  fill.Attributes = state.colours(attribute);
  ScrollConsoleScreenBufferW(state.output, &moved, nullptr, destination, &fill);
}

void ConsoleWindow::clear_rows(std::uint8_t top, std::uint8_t bottom, std::uint8_t attribute) {
  State& state = *state_;
  if (!state.console) {
    return;
  }
  const SMALL_RECT w = state.window();
  for (int row = top; row <= bottom; ++row) {
    state.blank_row(static_cast<SHORT>(w.Top + row), w.Left,
                    static_cast<DWORD>(w.Right - w.Left + 1), attribute);
  }
}

void ConsoleWindow::set_cursor_position(CellPosition position) {
  if (state_->console) {
    SetConsoleCursorPosition(state_->output, state_->at(position));
  }
}

void ConsoleWindow::hide_cursor() {
  if (state_->console) {
    const CONSOLE_CURSOR_INFO hidden{state_->cursor_size, FALSE};
    SetConsoleCursorInfo(state_->output, &hidden);
  }
}

void ConsoleWindow::show_cursor(CursorShape /*shape*/) {
  // The shape is the console's own, kept from the start.
  if (state_->console) {
    const CONSOLE_CURSOR_INFO shown{state_->cursor_size, TRUE};
    SetConsoleCursorInfo(state_->output, &shown);
  }
}

void ConsoleWindow::teletype(std::uint8_t byte) {
  State& state = *state_;
  if (!state.console) {
    return;
  }
  constexpr std::uint8_t bell = 7;
  constexpr std::uint8_t line_feed = 10;
  constexpr std::uint8_t carriage_return = 13;
  switch (byte) {
  case bell:
    state.write_text(L"\a", 1);
    return;
  case carriage_return:
    state.write_text(L"\r", 1);
    return;
  case line_feed: {
    // The console's line feed also returns to the line's start; the teletype's keeps
    // the column.
    CONSOLE_SCREEN_BUFFER_INFO before{};
    GetConsoleScreenBufferInfo(state.output, &before);
    state.write_text(L"\n", 1);
    CONSOLE_SCREEN_BUFFER_INFO after{};
    GetConsoleScreenBufferInfo(state.output, &after);
    if (after.dwCursorPosition.X != before.dwCursorPosition.X) {
      SetConsoleCursorPosition(state.output, {before.dwCursorPosition.X, after.dwCursorPosition.Y});
    }
    return;
  }
  default:
    state.write_text(&state.glyphs[byte], 1);
    return;
  }
}

void ConsoleWindow::when_ended_from_outside(std::function<void()> tell) {
  state_->tell_end = std::move(tell);
}

bool ConsoleWindow::has_keyboard() {
  State& state = *state_;
  if (!state.keyboard_tried) {
    state.keyboard_tried = true;
    state.keyboard =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (state.keyboard != INVALID_HANDLE_VALUE && GetConsoleMode(state.keyboard, &mode) == 0) {
      CloseHandle(state.keyboard);
      state.keyboard = INVALID_HANDLE_VALUE;
    }
  }
  return state.keyboard != INVALID_HANDLE_VALUE;
}

std::uint8_t ConsoleWindow::read_key() {
  std::uint8_t key = 0;
  State& state = *state_;
  if (has_keyboard() && !next_key(state.keyboard, key) && state.tell_end) {
    state.tell_end();
  }
  return key;
}

} // namespace varlosk::windows
