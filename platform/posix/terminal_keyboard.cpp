#include "platform/posix/terminal_keyboard.h"

#include "platform/posix/host_retry.h"
#include "platform/posix/host_signals.h"
#include "platform/posix/host_terminal_modes.h"
#include "platform/posix/terminal_identity.h"
#include "platform/posix/terminal_input_modes.h"
#include "platform/posix/terminal_restore.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace varlosk::posix {

namespace {

// What a keyboard read gives without a terminal, or once the terminal has hung up and the
// hangup signal did not end the program: Ctrl-Z, DOS's end of input.
constexpr std::uint8_t end_of_input = 26;

} // namespace

TerminalKeyboard::TerminalKeyboard() {
  const int fd = retry_on_interrupt([] { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) {
    return;
  }
  if (tcgetattr(fd, &found_modes_) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
}

TerminalKeyboard::~TerminalKeyboard() {
  end();
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool TerminalKeyboard::is_terminal_of(int fd) const {
  return available() && same_terminal(fd_, fd);
}

void TerminalKeyboard::begin() {
  if (!available() || raw_) {
    return;
  }
  if (take_terminal_modes(fd_, found_modes_,
                          terminal_modes_for(found_modes_, TerminalUse::keyboard))) {
    raw_ = true;
  }
}

std::uint8_t TerminalKeyboard::read_key() {
  if (!typed_keys_.empty()) {
    const std::uint8_t key = typed_keys_.front();
    typed_keys_.pop_front();
    return key;
  }
  if (!available()) {
    return end_of_input;
  }
  begin();
  std::uint8_t key = 0;
  if (!wait_for_input(fd_)) {
    if (tell_end_) {
      tell_end_();
    }
    return end_of_input;
  }
  if (retry_on_interrupt([&] { return read(fd_, &key, 1); }) != 1) {
    // The terminal is gone: that is a hangup, however it was noticed.
    std::raise(SIGHUP);
    if (tell_end_) {
      tell_end_();
    }
    return end_of_input;
  }
  return key;
}

void TerminalKeyboard::keep_typed_keys(std::string_view keys) {
  typed_keys_.insert(typed_keys_.end(), keys.begin(), keys.end());
}

void TerminalKeyboard::end() {
  if (!raw_) {
    return;
  }
  restore_terminal_modes(fd_);
  raw_ = false;
}

} // namespace varlosk::posix
