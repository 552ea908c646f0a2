#pragma once

// The signals the run takes over. The keyboard's interrupt, quit and stop, a closed pipe
// and a file-size limit are ignored (a write past the limit fails like a full disk).
// SIGTERM and SIGHUP end the run from outside: the first is kept for the run to finish as
// after a fatal error, and wakes a read that waits for input; a second ends the program at
// once, the terminal put back. One that comes within a quarter of a second of the first is
// the same request sent twice, and ends nothing more.

#include <array>
#include <csignal>
#include <cstddef>
#include <sys/types.h>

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
  static constexpr std::array<int, 7> signals_taken = {SIGINT,  SIGQUIT, SIGTSTP, SIGPIPE,
                                                       SIGXFSZ, SIGTERM, SIGHUP};
  std::array<struct sigaction, signals_taken.size()> found_{};
  bool taken_ = false;
};

// The SIGTERM or SIGHUP that ended the run from outside; 0 while none has come.
[[nodiscard]] int ending_signal();
// Whether an end from outside has come that the run has not been told of yet.
[[nodiscard]] bool end_from_outside_pending();
// Takes the end from outside for the run to be told of: true once, when it has come.
[[nodiscard]] bool take_end_from_outside();

// Waits until `descriptor` has input for a read, or an end from outside comes that the run
// has not been told of: false then. A signal that arrives just before the wait still ends
// it.
[[nodiscard]] bool wait_for_input(int descriptor);

// One write(2) to a descriptor that may wait (a pipe, a FIFO, a terminal), woken by an end
// from outside. Once the run is ended from outside, a write that would wait fails with
// EPIPE instead: its bytes are lost, like bytes to a closed pipe.
[[nodiscard]] ssize_t write_unless_ended(int descriptor, const void* bytes, std::size_t count);

// After everything else is put back: ends the program by the signal that ended the run
// from outside, with its default action; returns when none came.
void end_by_ending_signal();

} // namespace varlosk::posix
