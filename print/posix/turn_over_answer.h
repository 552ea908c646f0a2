#pragma once

// The answer to the question before the even pages, read from the terminal: from standard
// input when that is one, otherwise from the controlling terminal (/dev/tty), so that a
// document given through a pipe is no answer. Without any terminal, a line of standard
// input is the answer.

#include "print/posix/stop_signals.h"
#include "print/print_host.h"

namespace varlosk::print {

// Waits for the answer; keys typed on the terminal before the question are dropped first.
TurnOverReply wait_for_turn_over(const StopSignals& signals);

} // namespace varlosk::print
