#include "print/posix/stop_signals.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace varlosk::print {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

constexpr std::array stop_signal_numbers{SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void note_stop(int signal_number) {
  stop_signal = signal_number;
}

} // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = note_stop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read waiting for Enter returns at once with EINTR.
  action.sa_flags = 0;
  for (int signal_number : stop_signal_numbers) {
    struct sigaction previous {};
    sigaction(signal_number, &action, &previous);
    // A signal ignored from the start stays so: a job started in the background by a shell
    // without job control is not to be stopped by the Ctrl-C meant for the foreground.
    if (previous.sa_handler == SIG_IGN) {
      sigaction(signal_number, &previous, nullptr);
    }
  }
}

StopSignals::~StopSignals() {
  for (int signal_number : stop_signal_numbers) {
    std::signal(signal_number, SIG_DFL);
  }
}

int StopSignals::received() const {
  return stop_signal;
}

void StopSignals::end_by(int signal_number) const {
  std::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  std::_Exit(128 + signal_number);
}

} // namespace varlosk::print
