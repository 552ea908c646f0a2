#include "platform/posix/terminal_restore.h"

#include "platform/posix/host_retry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace varlosk::posix {

namespace {

// What a SIGTERM or SIGHUP handler must reach lives here, in fixed storage. Each record is
// filled before a store of a signal-safe word makes it visible, with a fence that keeps the
// compiler from moving the filling past it, so a handler that interrupts an update sees
// either the old state or the new one, never half of either.

constexpr std::size_t mode_slot_count = 8;

struct ModeSlot {
  // 0 while the slot is free; otherwise when it was remembered, counting up, so that the
  // modes are put back in the reverse order.
  volatile std::sig_atomic_t order = 0;
  int descriptor = -1;
  termios modes{};
};

ModeSlot mode_slots[mode_slot_count];
std::sig_atomic_t last_order = 0;

constexpr std::size_t reset_capacity = 1024;

struct ResetSequence {
  char bytes[reset_capacity];
  std::size_t length = 0;
};

// Two copies: the one not in use is rewritten, then made the one in use.
ResetSequence reset_sequences[2];
volatile std::sig_atomic_t reset_in_use = 0;

ModeSlot* slot_of(int descriptor) {
  for (ModeSlot& slot : mode_slots) {
    if (slot.order != 0 && slot.descriptor == descriptor) {
      return &slot;
    }
  }
  return nullptr;
}

void set_modes(const ModeSlot& slot) {
  const TerminalStopsHeld held;
  retry_on_interrupt([&] { return tcsetattr(slot.descriptor, TCSANOW, &slot.modes); });
}

} // namespace

TerminalStopsHeld::TerminalStopsHeld() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTTOU);
  sigprocmask(SIG_BLOCK, &stops, &before_);
}

TerminalStopsHeld::~TerminalStopsHeld() {
  sigprocmask(SIG_SETMASK, &before_, nullptr);
}

bool remember_terminal_modes(int fd, const termios& modes) {
  if (slot_of(fd) != nullptr) {
    return false;
  }
  for (ModeSlot& slot : mode_slots) {
    if (slot.order == 0) {
      slot.descriptor = fd;
      slot.modes = modes;
      std::atomic_signal_fence(std::memory_order_release);
      slot.order = ++last_order;
      return true;
    }
  }
  return false;
}

void restore_terminal_modes(int fd) {
  if (ModeSlot* slot = slot_of(fd)) {
    set_modes(*slot);
    slot->order = 0;
  }
}

void forget_terminal_modes(int fd) {
  if (ModeSlot* slot = slot_of(fd)) {
    slot->order = 0;
  }
}

void resume_held_output(int fd) {
  if (isatty(fd) != 1) {
    return;
  }
  // Linux's TCOON restarts only output that TCOOFF stopped; after a TCOOFF it restarts
  // output stopped either way, Ctrl-S's included.
  (void)tcflow(fd, TCOOFF);
  (void)tcflow(fd, TCOON);
}

void set_screen_reset_sequence(std::string_view bytes) {
  const std::sig_atomic_t spare = 1 - reset_in_use;
  ResetSequence& sequence = reset_sequences[spare];
  // A longer sequence than the capacity is cut; the screen's are a few hundred bytes.
  sequence.length = std::min(bytes.size(), reset_capacity);
  std::copy_n(bytes.data(), sequence.length, sequence.bytes);
  std::atomic_signal_fence(std::memory_order_release);
  reset_in_use = spare;
}

void restore_terminal_now() {
  const int saved_errno = errno;
  const TerminalStopsHeld held;
  const ResetSequence& sequence = reset_sequences[reset_in_use];
  std::atomic_signal_fence(std::memory_order_acquire);
  // Output that Ctrl-S holds (flow control is the user's when standard input is not this
  // terminal) is let go, or the reset would wait behind it.
  if (sequence.length > 0) {
    resume_held_output(STDOUT_FILENO);
  }
  std::size_t written = 0;
  while (written < sequence.length) {
    // A terminal stopped or a pipe full is left as it is: this may run in a signal handler.
    pollfd room{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) {
      break;
    }
    const ssize_t count = retry_on_interrupt([&] {
      return ::write(STDOUT_FILENO, sequence.bytes + written, sequence.length - written);
    });
    if (count <= 0) {
      break;
    }
    written += static_cast<std::size_t>(count);
  }
  // Newest first: an older record holds the state from before the newer one was taken.
  std::sig_atomic_t above = SIG_ATOMIC_MAX;
  for (;;) {
    const ModeSlot* newest = nullptr;
    std::sig_atomic_t newest_order = 0;
    for (const ModeSlot& slot : mode_slots) {
      const std::sig_atomic_t order = slot.order;
      std::atomic_signal_fence(std::memory_order_acquire);
      if (order != 0 && order < above && order > newest_order) {
        newest = &slot;
        newest_order = order;
      }
    }
    if (newest == nullptr) {
      break;
    }
    set_modes(*newest);
    above = newest_order;
  }
  errno = saved_errno;
}

} // namespace varlosk::posix
