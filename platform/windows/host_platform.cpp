#include "platform/host_platform.h"

#include "platform/windows/console_window.h"
#include "platform/windows/host_dos.h"
#include "platform/windows/host_names.h"
#include "platform/windows/load_segment.h"

namespace varlosk {

// The console first: the host DOS writes its console output through it. The arguments
// come from Windows in its own wide characters: the narrow ones that main has are in
// the ANSI code page and may have lost the characters that it lacks.
struct HostPlatform::Parts {
  Parts() : dos(windows::program_arguments(), screen) {
    screen.when_ended_from_outside([this] { dos.tell_end_from_outside(); });
  }

  windows::ConsoleWindow screen;
  windows::HostDos dos;
};

HostPlatform::HostPlatform(std::vector<std::string> /*arguments*/)
    : parts_(std::make_unique<Parts>()), dos_(parts_->dos), screen_(parts_->screen) {}

HostPlatform::~HostPlatform() = default;

std::uint16_t HostPlatform::code_segment(std::uintptr_t code_address) const {
  return windows::load_segment(code_address);
}

} // namespace varlosk
