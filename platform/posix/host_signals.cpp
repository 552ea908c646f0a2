#include "platform/posix/host_signals.h"

#include "platform/posix/host_extensions.h"
#include "platform/posix/terminal_restore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace varlosk::posix {

namespace {

// What the handler of SIGTERM and SIGHUP leaves for the run, in storage it may touch. The
// handler blocks both signals while it runs, so it never interrupts itself; the run clears
// them only before the handler is in place, and end_untold only after reading it set.
volatile std::sig_atomic_t ending_signal_number = 0;
volatile std::sig_atomic_t end_untold = 0;
// When the first signal came, on the monotonic clock: its seconds and its nanoseconds.
volatile std::sig_atomic_t first_signal_seconds = 0;
volatile std::sig_atomic_t first_signal_nanoseconds = 0;

static_assert(SIG_ATOMIC_MAX >= 999'999'999, "the nanoseconds of a second fit");

// Signals this close after the first are the same request sent twice, not a second one:
// timeout(1) signals the program and then its process group, and a closed terminal's
// shell and its kernel each send SIGHUP. Ending at once then would skip the finish that
// cuts the page files, and leave an earlier run's pages in them.
constexpr std::int64_t same_request_nanoseconds = 250'000'000;

timespec monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// The seconds since boot fit a 32-bit count for 68 years.
std::int64_t nanoseconds_since_first_signal(const timespec& now) {
  return (std::int64_t{now.tv_sec} - first_signal_seconds) * 1'000'000'000 +
         (std::int64_t{now.tv_nsec} - first_signal_nanoseconds);
}

sigset_t ending_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

void end_now_by(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t this_signal;
  sigemptyset(&this_signal);
  sigaddset(&this_signal, signal_number);
  sigprocmask(SIG_UNBLOCK, &this_signal, nullptr);
  raise(signal_number);
}

// The first ending signal is kept for the run; a second one ends the program at once.
void on_ending_signal(int signal_number) {
  const timespec now = monotonic_now();
  if (ending_signal_number == 0) {
    first_signal_seconds = static_cast<std::sig_atomic_t>(now.tv_sec);
    first_signal_nanoseconds = static_cast<std::sig_atomic_t>(now.tv_nsec);
    ending_signal_number = signal_number;
    end_untold = 1;
    return;
  }
  if (nanoseconds_since_first_signal(now) < same_request_nanoseconds) {
    return;
  }
  restore_terminal_now();
  end_now_by(signal_number);
}

bool ends_the_run(int signal_number) {
  return signal_number == SIGTERM || signal_number == SIGHUP;
}

} // namespace

void HostSignals::take_over() {
  if (taken_) {
    return;
  }
  ending_signal_number = 0;
  end_untold = 0;
  for (std::size_t i = 0; i < signals_taken.size(); ++i) {
    const int signal_number = signals_taken[i];
    sigaction(signal_number, nullptr, &found_[i]);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (!ends_the_run(signal_number)) {
      action.sa_handler = SIG_IGN;
    } else if ((found_[i].sa_flags & SA_SIGINFO) == 0 && found_[i].sa_handler == SIG_IGN) {
      continue; // Started ignoring it (nohup): the run ignores it too.
    } else {
      // Without SA_RESTART: a call that waits is woken, so that the run can finish.
      action.sa_handler = on_ending_signal;
      action.sa_mask = ending_signals();
    }
    sigaction(signal_number, &action, nullptr);
  }
  taken_ = true;
}

void HostSignals::put_back() {
  if (!taken_) {
    return;
  }
  for (std::size_t i = 0; i < signals_taken.size(); ++i) {
    sigaction(signals_taken[i], &found_[i], nullptr);
  }
  taken_ = false;
}

int ending_signal() {
  return ending_signal_number;
}

bool end_from_outside_pending() {
  return end_untold != 0;
}

bool take_end_from_outside() {
  if (end_untold == 0) {
    return false;
  }
  end_untold = 0;
  return true;
}

bool wait_for_input(int descriptor) {
  // The ending signals are held back from the test until ppoll lets them in, so that one
  // arriving in between still wakes the wait.
  const sigset_t held = ending_signals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &held, &before);
  bool ended = end_untold != 0;
  while (!ended) {
    pollfd waiting{descriptor, POLLIN, 0};
    const int ready = poll_with_mask(waiting, before);
    ended = end_untold != 0;
    if (ready >= 0 || errno != EINTR) {
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return !ended;
}

ssize_t write_unless_ended(int descriptor, const void* bytes, std::size_t count) {
  for (;;) {
    if (ending_signal_number != 0) {
      // Ended: only what the descriptor takes without waiting, at most a pipe's atomic
      // write, which a pipe with room takes whole. A terminal whose output Ctrl-S holds
      // (its flow control is the user's when standard input is not it) is let go first,
      // so that the screen is put back.
      resume_held_output(descriptor);
      pollfd room{descriptor, POLLOUT, 0};
      if (poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) {
        errno = EPIPE;
        return -1;
      }
      count = std::min<std::size_t>(count, PIPE_BUF);
    }
    // Without SA_RESTART, the ending signal wakes a write that waits: EINTR, or the bytes
    // it wrote before.
    const ssize_t written = ::write(descriptor, bytes, count);
    if (written >= 0 || errno != EINTR) {
      return written;
    }
  }
}

void end_by_ending_signal() {
  if (const int signal_number = ending_signal(); signal_number != 0) {
    end_now_by(signal_number);
  }
}

} // namespace varlosk::posix
