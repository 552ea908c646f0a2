#pragma once

// What a host's DOS needs of its screen for the console device: whether standard output
// is the screen, and the BIOS teletype that DOS console output writes through.

#include <cstdint>

namespace varlosk {

class ConsoleScreen {
public:
  virtual ~ConsoleScreen() = default;

  // Standard output is this screen; otherwise it is redirected to a file or a device.
  [[nodiscard]] virtual bool is_console() const = 0;
  virtual void teletype(std::uint8_t byte) = 0;
};

} // namespace varlosk
