#pragma once

// Ctrl-C, SIGTERM and SIGHUP stop varlosk-print: they are noted while it works, so that it
// removes its directory first, and then it ends by that signal as it would have at once.

namespace varlosk::print {

class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked to stop, or 0.
  [[nodiscard]] int received() const;
  // Puts the signal's own action back and delivers it again.
  [[noreturn]] void end_by(int signal_number) const;
};

enum class EnterAnswer { enter, end_of_input, stopped };

// Waits for a line on standard input, what a terminal sends on Enter; keys typed before the
// question are dropped first.
EnterAnswer wait_for_enter(const StopSignals& signals);

// Whether standard input is a terminal, which echoes the Enter typed.
bool input_is_terminal();

} // namespace varlosk::print
