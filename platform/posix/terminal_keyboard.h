#pragma once

// The controlling terminal (/dev/tty) as the PC keyboard: read raw and without echo from
// the first use on, its modes as found at start put back at the end.

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <termios.h>

namespace varlosk::posix {

class TerminalKeyboard {
public:
  TerminalKeyboard();
  ~TerminalKeyboard();
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // There is a controlling terminal.
  [[nodiscard]] bool available() const { return fd_ >= 0; }
  // `fd` is the keyboard's terminal.
  [[nodiscard]] bool is_terminal_of(int fd) const;

  // Raw input from now on; the modes found at start are kept for every end.
  void begin();
  // The next key's byte, waiting for it. Keys read ahead elsewhere come first. A wait that
  // an end from outside ends (SIGTERM, SIGHUP, a terminal gone) tells the run through
  // `tell_end_from_outside`, and gives Ctrl-Z when that returns.
  std::uint8_t read_key();
  void when_ended_from_outside(std::function<void()> tell) { tell_end_ = std::move(tell); }
  // Keys that were read from the terminal while it was asked something else.
  void keep_typed_keys(std::string_view keys);
  // The modes found at start again, if begin() changed them.
  void end();

private:
  int fd_ = -1;
  termios found_modes_{};
  bool raw_ = false;
  std::deque<std::uint8_t> typed_keys_;
  std::function<void()> tell_end_;
};

} // namespace varlosk::posix
