#include "support/screen_script.h"

#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>

namespace varlosk::testing {

namespace {

// How a line goes on after its name: first `numbers` words, each a number, then free text to the
// end of the line if `text` is set.
struct Shape {
  ScreenCommand::Kind kind;
  int numbers;
  bool text;
};

// A new command needs a row here, a Kind and a case in run_screen_script. The count in a row is
// what permits the n[0] to n[2] indexes there, so the two must change together.
const std::map<std::string, Shape, std::less<>>& command_shapes() {
  using Kind = ScreenCommand::Kind;
  static const std::map<std::string, Shape, std::less<>> shapes{
      {"store", {Kind::store, 3, true}},
      {"scroll", {Kind::scroll, 3, false}},
      {"clear", {Kind::clear, 3, false}},
      {"cursor", {Kind::cursor, 2, false}},
      {"hide", {Kind::hide, 0, false}},
      {"show", {Kind::show, 0, false}},
      {"present", {Kind::present, 0, false}},
      {"tty", {Kind::tty, 0, true}},
      {"text_mode", {Kind::text_mode, 1, false}},
      {"keyboard", {Kind::keyboard, 0, false}},
      {"key", {Kind::key, 0, false}},
      {"report", {Kind::report, 0, false}},
      {"restore", {Kind::restore, 0, false}},
      {"terminate", {Kind::terminate, 0, false}},
  };
  return shapes;
}

// Gives -1 for a character that is no hexadecimal digit, so that the caller can tell it from the
// digit 0.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The next blank-separated word of `line` from `at`, moving past it and one blank.
std::string next_word(std::string_view line, std::size_t& at) {
  // Without a further blank, find gives npos and the word runs to the end of the line; at the end
  // already, the word is empty.
  const std::size_t end = std::min(line.find(' ', at), line.size());
  std::string word(line.substr(at, end - at));
  // Just one blank is skipped. So in "store 1 2 7  hi" the text is " hi" with its blank kept,
  // while a doubled blank between numbers yields an empty word that the number check refuses.
  at = std::min(end + 1, line.size());
  return word;
}

// Keeps the low eight bits of the number: 0xB0 becomes 176 and -1 becomes 255.
std::uint8_t byte_argument(int number) {
  return static_cast<std::uint8_t>(number);
}

} // namespace

std::string unescape_script_text(std::string_view text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A backslash that ends the text has no code after it and stands for itself.
    if (text[at] != '\\' || at + 1 == text.size()) {
      bytes.push_back(text[at]);
      continue;
    }
    const char code = text[++at];
    switch (code) {
    case 'n':
      bytes.push_back('\n');
      break;
    case 'r':
      bytes.push_back('\r');
      break;
    case 'a':
      bytes.push_back('\a');
      break;
    case 'x': {
      // The bounds are tested before each digit is read, and a missing digit counts as a bad one.
      // For \x41 the digits are 4 and 1, giving 4 * 16 + 1 = 65, the letter A.
      const int high = at + 1 < text.size() ? hex_digit(text[at + 1]) : -1;
      const int low = at + 2 < text.size() ? hex_digit(text[at + 2]) : -1;
      if (high < 0 || low < 0) {
        throw std::invalid_argument("bad \\x escape in: " + std::string(text));
      }
      bytes.push_back(static_cast<char>(high * 16 + low));
      // This leaves `at` on the second digit; the loop's own step then moves past it.
      at += 2;
      break;
    }
    // Any other character stands for itself, which is also how a doubled backslash gives one.
    default:
      bytes.push_back(code);
      break;
    }
  }
  return bytes;
}

std::vector<ScreenCommand> parse_screen_script(std::string_view script) {
  std::vector<ScreenCommand> commands;
  std::size_t line_start = 0;
  while (line_start < script.size()) {
    const std::size_t line_end = std::min(script.find('\n', line_start), script.size());
    const std::string_view line = script.substr(line_start, line_end - line_start);
    // After a last line without a newline this is one past the script's size, which ends the loop.
    line_start = line_end + 1;
    // The # counts only in the first column. A line that begins with a blank has an empty name and
    // is refused as an unknown command.
    if (line.empty() || line.front() == '#') {
      continue;
    }
    std::size_t at = 0;
    const std::string name = next_word(line, at);
    const auto shape = command_shapes().find(name);
    if (shape == command_shapes().end()) {
      throw std::invalid_argument("unknown command in: " + std::string(line));
    }
    ScreenCommand command;
    command.kind = shape->second.kind;
    for (int i = 0; i < shape->second.numbers; ++i) {
      const std::string word = next_word(line, at);
      // stoi throws invalid_argument for a word without digits and out_of_range for one too large.
      // Both are logic_errors, as is the throw below, so one handler turns all three into a
      // message with the whole line.
      try {
        std::size_t used = 0;
        command.numbers.push_back(std::stoi(word, &used, 0));
        // stoi stops quietly at the first character it cannot use: for "12x" it has used 2 of 3.
        if (used != word.size()) {
          throw std::invalid_argument(word);
        }
      } catch (const std::logic_error&) {
        throw std::invalid_argument("bad number in: " + std::string(line));
      }
    }
    if (shape->second.text) {
      command.text = unescape_script_text(line.substr(at));
    } else if (at < line.size()) {
      throw std::invalid_argument("extra words in: " + std::string(line));
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

void run_screen_script(Screen& screen, const std::vector<ScreenCommand>& commands,
                       const ScriptRunner& runner) {
  using Kind = ScreenCommand::Kind;
  // The check happens when a reporting command is reached, so the commands before it have already
  // been performed.
  const auto report = [&runner](const std::string& line) {
    if (!runner.report) {
      throw std::invalid_argument("this runner takes no report");
    }
    runner.report(line);
  };
  for (const ScreenCommand& command : commands) {
    const std::vector<int>& n = command.numbers;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(command.text.data());
    switch (command.kind) {
    case Kind::store:
      screen.store_cells({byte_argument(n[0]), byte_argument(n[1])}, {bytes, command.text.size()},
                         byte_argument(n[2]));
      break;
    case Kind::scroll:
      screen.scroll_up(byte_argument(n[0]), byte_argument(n[1]), byte_argument(n[2]));
      break;
    case Kind::clear:
      screen.clear_rows(byte_argument(n[0]), byte_argument(n[1]), byte_argument(n[2]));
      break;
    case Kind::cursor:
      screen.set_cursor_position({byte_argument(n[0]), byte_argument(n[1])});
      break;
    case Kind::hide:
      screen.hide_cursor();
      break;
    case Kind::show:
      // The script gives no shape, so the screen's present one is handed back to it.
      screen.show_cursor(screen.cursor_shape());
      break;
    case Kind::present:
      screen.present();
      break;
    case Kind::tty:
      // Taking each char as std::uint8_t makes \xB0 arrive as 176, not as a negative number.
      for (const std::uint8_t byte : std::string_view(command.text)) {
        screen.teletype(byte);
      }
      break;
    case Kind::text_mode:
      screen.set_text_mode(byte_argument(n[0]));
      break;
    case Kind::keyboard:
      report(std::string("keyboard ") + (screen.has_keyboard() ? "1" : "0"));
      break;
    case Kind::key:
      report("key " + std::to_string(screen.read_key()));
      break;
    case Kind::report: {
      const ScreenMode mode = screen.mode();
      const CellPosition cursor = screen.cursor_position();
      std::ostringstream line;
      // A byte-sized value would be streamed as a character; int{} makes it print as a number.
      line << "mode " << int{mode.columns} << ' ' << int{mode.rows} << " usable "
           << (mode.usable_text_mode ? 1 : 0) << " cursor " << int{cursor.row} << ' '
           << int{cursor.column};
      report(line.str());
      break;
    }
    case Kind::restore:
      // Calling an empty std::function would throw std::bad_function_call instead of the promised
      // std::invalid_argument.
      if (!runner.restore) {
        throw std::invalid_argument("this runner cannot restore");
      }
      runner.restore();
      break;
    case Kind::terminate:
      if (!runner.terminate) {
        throw std::invalid_argument("this runner cannot terminate");
      }
      runner.terminate();
      break;
    }
  }
}

} // namespace varlosk::testing
