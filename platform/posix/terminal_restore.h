#pragma once

// What must be put back on the terminal at every end, kept where a SIGTERM or SIGHUP
// handler can reach it: the saved modes of terminal descriptors and the byte sequence
// that resets the screen's scroll region, cursor visibility and rendition.

#include <csignal>
#include <string_view>

struct termios;

namespace varlosk::posix {

// While it lives, SIGTTOU is held back, so that putting the terminal back never stops the
// program, even in the background: the terminal lets a group that holds it back through.
// Async-signal-safe.
class TerminalStopsHeld {
public:
  TerminalStopsHeld();
  ~TerminalStopsHeld();
  TerminalStopsHeld(const TerminalStopsHeld&) = delete;
  TerminalStopsHeld& operator=(const TerminalStopsHeld&) = delete;

private:
  sigset_t before_{};
};

// Keeps `modes` as the state to restore on `fd` (once per descriptor; later calls for the
// same descriptor keep the first state). True when this call is the one that keeps it.
bool remember_terminal_modes(int fd, const termios& modes);
// Restores `fd`'s remembered modes and forgets them.
void restore_terminal_modes(int fd);
// Forgets `fd`'s remembered modes without restoring them: the change they were kept for
// did not happen.
void forget_terminal_modes(int fd);

// Lets go output to the terminal `fd` that Ctrl-S holds (its flow control is the user's
// when standard input is not that terminal); nothing for any other descriptor.
// Async-signal-safe.
void resume_held_output(int fd);

// The sequence that puts the screen back; replaced as the screen's state changes. At most
// a few hundred bytes.
void set_screen_reset_sequence(std::string_view bytes);

// Writes the screen reset sequence and restores every remembered mode. Async-signal-safe.
void restore_terminal_now();

} // namespace varlosk::posix
