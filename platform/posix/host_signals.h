#pragma once

// The signals the run takes over: the keyboard's interrupt, quit and stop, and a closed
// pipe, are ignored; SIGTERM and SIGHUP put the terminal back before they end the program.

#include <array>
#include <csignal>

namespace varlosk::posix {

class HostSignals {
public:
  HostSignals() = default;
  HostSignals(const HostSignals&) = delete;
  HostSignals& operator=(const HostSignals&) = delete;

  void take_over();
  // The dispositions found by `take_over`, back; nothing when none were taken.
  void put_back();

private:
  static constexpr std::array<int, 6> signals_taken = {SIGINT,  SIGQUIT, SIGTSTP,
                                                       SIGPIPE, SIGTERM, SIGHUP};
  std::array<struct sigaction, signals_taken.size()> found_{};
  bool taken_ = false;
};

} // namespace varlosk::posix
