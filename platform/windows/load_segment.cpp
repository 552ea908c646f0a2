#include "platform/windows/load_segment.h"

#include "platform/code_segment.h"

// rand_s, msvcrt's interface to the system's random source.
#define _CRT_RAND_S
#include <stdlib.h>

#include <windows.h>

namespace varlosk::windows {

std::uint16_t load_segment(std::uintptr_t code_address) {
  unsigned int random = 0;
  if (rand_s(&random) != 0) {
    // Without the random source, what differs between two runs at least.
    random = GetCurrentProcessId() ^ GetTickCount();
  }
  return static_cast<std::uint16_t>(page_segment(code_address) ^ random);
}

} // namespace varlosk::windows
