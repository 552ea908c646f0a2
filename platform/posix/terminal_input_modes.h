#pragma once

// The terminal's input modes for each use the program makes of a terminal: one recipe, so
// that every use turns off the same flags for the same key meaning.

#include <termios.h>

namespace varlosk::posix {

// What a terminal's input is set for. Every use turns echo and line editing off; they
// differ only where a use needs a key's meaning the others drop.
enum class TerminalUse {
  // Standard input for the whole run: keys typed while the program works neither show,
  // nor interrupt it, nor stop it (Ctrl-S is a key like any other); a read waits for one
  // byte. The rest stays as the user set it: the run reads only the key prompt's key
  // there, whichever it is.
  run,
  // DOS's raw mode on a character device that the run opened: the bytes as typed, Enter
  // giving CR. The device may be another terminal than the run's own: its signal and
  // flow-control keys stay as that terminal has them.
  raw_device,
  // The controlling terminal as the PC keyboard: every key's byte as it comes, nothing of
  // the terminal's own key handling left; a read waits for one byte.
  keyboard,
  // The terminal's answer to a cursor-position request, read as the keyboard is, except
  // that a read returns what has come: the request's deadline is the only wait.
  cursor_answer,
};

// `found` with the input modes of `use`; its output modes, control modes and every other
// setting are left as they are.
termios terminal_modes_for(termios found, TerminalUse use);

} // namespace varlosk::posix
