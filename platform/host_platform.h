#pragma once

// The host the program is built for, as the run-time sees it: its DOS and its screen for
// one run. The build links the one implementation of the host it targets.

#include "platform/dos.h"
#include "platform/screen.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varlosk {

class HostPlatform {
public:
  // `arguments` are the program's arguments after its name.
  explicit HostPlatform(std::vector<std::string> arguments);
  ~HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  Dos& dos() { return dos_; }
  Screen& screen() { return screen_; }

  // The segment that reports give for the program's code at `code_address`: chosen once,
  // where the host loaded it, varying between runs in all four of its hex digits.
  std::uint16_t code_segment(std::uintptr_t code_address) const;

  struct Parts;

private:
  // The host's parts, and its DOS and screen among them.
  std::unique_ptr<Parts> parts_;
  Dos& dos_;
  Screen& screen_;
};

// When the command line asks for the program's help or version in place of a run (see
// platform/help_request.h), writes it to standard output and gives the exit status;
// nothing, having touched nothing, when it asks for a run. Each host defines it in its
// own host_help.cpp; `arguments` are as for HostPlatform.
std::optional<int> answer_help_or_version(const std::vector<std::string>& arguments);

} // namespace varlosk
