#include "platform/posix/host_signals.h"

#include "platform/posix/terminal_restore.h"

namespace varlosk::posix {

namespace {

void end_by_signal(int signal_number) {
  restore_terminal_now();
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

bool ends_the_program(int signal_number) {
  return signal_number == SIGTERM || signal_number == SIGHUP;
}

} // namespace

void HostSignals::take_over() {
  if (taken_) {
    return;
  }
  for (std::size_t i = 0; i < signals_taken.size(); ++i) {
    const int signal_number = signals_taken[i];
    sigaction(signal_number, nullptr, &found_[i]);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (!ends_the_program(signal_number)) {
      action.sa_handler = SIG_IGN;
    } else if ((found_[i].sa_flags & SA_SIGINFO) == 0 && found_[i].sa_handler == SIG_IGN) {
      continue; // Started ignoring it (nohup): the run ignores it too.
    } else {
      action.sa_handler = end_by_signal;
      sigaddset(&action.sa_mask, SIGTERM);
      sigaddset(&action.sa_mask, SIGHUP);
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

} // namespace varlosk::posix
