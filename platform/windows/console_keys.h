#pragma once

// Keystrokes from the console's input, as the BIOS keyboard gives them.

#include <cstdint>

namespace varlosk::windows {

// Waits for the next key pressed on the console input `handle` (a Win32 HANDLE) and
// answers its byte: its character in the OEM code page, or 0 for a key without one.
// Shift, Ctrl, Alt and the lock keys alone are no keystroke. Nothing when the input
// cannot be read, or when the run is ended from outside while it waits.
bool next_key(void* handle, std::uint8_t& key);

} // namespace varlosk::windows
