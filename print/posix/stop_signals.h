#pragma once

// Ctrl-C, SIGTERM, SIGHUP and a closed output pipe (SIGPIPE) stop varlosk-print: they are
// noted while it works, so that it removes its directory first and says what went to the
// printer, and then it ends by that signal as it would have at once.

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

} // namespace varlosk::print
