#include "platform/host_platform.h"

#include "platform/code_segment.h"
#include "platform/posix/host_dos.h"
#include "platform/posix/host_extensions.h"
#include "platform/posix/host_process.h"
#include "platform/posix/terminal_screen.h"

#include <utility>

namespace varlosk {

// The process first and last (see HostProcess); then the terminal, since the host DOS
// writes its console output through it.
struct HostPlatform::Parts {
  explicit Parts(std::vector<std::string> arguments) : dos(std::move(arguments), screen) {
    screen.when_ended_from_outside([this] { dos.tell_end_from_outside(); });
  }

  posix::HostProcess process;
  posix::TerminalScreen screen;
  posix::HostDos dos;
};

HostPlatform::HostPlatform(std::vector<std::string> arguments)
    : parts_(std::make_unique<Parts>(std::move(arguments))), dos_(parts_->dos),
      screen_(parts_->screen) {}

HostPlatform::~HostPlatform() = default;

// Where the program was loaded, with bits of the random source over it: a 32-bit kernel
// moves a program by a few bits of its address only, and an emulator not at all.
std::uint16_t HostPlatform::code_segment(std::uintptr_t code_address) const {
  return static_cast<std::uint16_t>(page_segment(code_address) ^ posix::random_16_bits());
}

} // namespace varlosk
