#pragma once

// The segment that reports give for the program's code on Windows.

#include <cstdint>

namespace varlosk::windows {

// The page segment of `code_address`, its digits mixed with the system's random source:
// Windows moves an image in 64 KiB steps, which never change the page number's last hex
// digit, and wine never moves it at all.
std::uint16_t load_segment(std::uintptr_t code_address);

} // namespace varlosk::windows
