#pragma once

// The answer to the question before the even pages, read from the terminal: from standard
// input when that is one, otherwise from the controlling terminal (/dev/tty), so that a
// document given through a pipe is no answer. Without any terminal, a line of standard
// input is the answer.

#include "print/posix/stop_signals.h"

namespace varlosk::print {

enum class TurnOverAnswer {
  // Enter, or any answer but a stop.
  print,
  // n or q (in either case, and any word that begins with one), or Ctrl-D at the terminal.
  stop,
  // No terminal, and standard input ended without a line.
  no_answer,
  // A stop signal came.
  stopped,
};

struct TurnOverReply {
  TurnOverAnswer answer = TurnOverAnswer::no_answer;
  // Whether the answer came from a terminal, which echoed its line end.
  bool from_terminal = false;
};

// Waits for the answer; keys typed on the terminal before the question are dropped first.
TurnOverReply wait_for_turn_over(const StopSignals& signals);

} // namespace varlosk::print
