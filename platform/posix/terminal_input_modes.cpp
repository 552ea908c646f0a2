#include "platform/posix/terminal_input_modes.h"

namespace varlosk::posix {

namespace {

// Flags of the local and the input modes that a use turns off.
struct ModeFlags {
  tcflag_t local = 0;
  tcflag_t input = 0;
};

constexpr ModeFlags operator|(ModeFlags left, ModeFlags right) {
  return {left.local | right.local, left.input | right.input};
}

// Each key meaning once: a use is the meanings it turns off.
constexpr ModeFlags echo_and_line_editing{ECHO | ECHONL | ICANON, 0};
// Ctrl-C, Ctrl-\ and Ctrl-Z.
constexpr ModeFlags signal_keys{ISIG, 0};
// Ctrl-S and Ctrl-Q.
constexpr ModeFlags flow_control{0, IXON};
// CR and LF turned into each other, or CR dropped.
constexpr ModeFlags line_end_translation{0, ICRNL | INLCR | IGNCR};
// The rest that stands between a key and its byte: the extended keys (Ctrl-V, Ctrl-O), the
// eighth bit stripped, a break taken for Ctrl-C.
constexpr ModeFlags byte_changes{IEXTEN, ISTRIP | BRKINT};

struct Recipe {
  ModeFlags off;
  // What a read waits for: one byte, or none (it returns what has come).
  cc_t minimum_bytes;
};

constexpr Recipe recipe_of(TerminalUse use) {
  constexpr ModeFlags every_key_as_typed =
      echo_and_line_editing | signal_keys | flow_control | line_end_translation | byte_changes;
  switch (use) {
  case TerminalUse::run:
    return {echo_and_line_editing | signal_keys | flow_control, 1};
  case TerminalUse::raw_device:
    return {echo_and_line_editing | line_end_translation, 1};
  case TerminalUse::keyboard:
    return {every_key_as_typed, 1};
  case TerminalUse::cursor_answer:
    return {every_key_as_typed, 0};
  }
  return {every_key_as_typed, 1};
}

} // namespace

termios terminal_modes_for(termios found, TerminalUse use) {
  const Recipe recipe = recipe_of(use);
  found.c_lflag &= ~recipe.off.local;
  found.c_iflag &= ~recipe.off.input;
  found.c_cc[VMIN] = recipe.minimum_bytes;
  found.c_cc[VTIME] = 0;
  return found;
}

} // namespace varlosk::posix
