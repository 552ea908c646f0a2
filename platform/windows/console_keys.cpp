/*
 * Turns the console's stream of events into single key bytes: it waits for an event, takes one
 * record, and goes round again until that record is a key going down that is more than a modifier.
 */
#include "platform/windows/console_keys.h"

#include "platform/windows/console_events.h"

#include <windows.h>

namespace varlosk::windows {

namespace {

bool is_modifier(WORD virtual_key) {
  switch (virtual_key) {
  case VK_SHIFT:
  case VK_CONTROL:
  case VK_MENU:
  case VK_CAPITAL:
  case VK_NUMLOCK:
  case VK_SCROLL:
  case VK_LWIN:
  case VK_RWIN:
    return true;
  default:
    return false;
  }
}

} // namespace

bool next_key(void* handle, std::uint8_t& key) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    // Once an event is there the read takes it without waiting.
    if (!wait_for_console_input(handle) || ReadConsoleInputA(handle, &record, 1, &read) == 0) {
      return false;
    }
    // Key releases and mouse, focus or resize records are used up here; an arrow key passes, with
    // byte 0.
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0 &&
        !is_modifier(record.Event.KeyEvent.wVirtualKeyCode)) {
      key = static_cast<std::uint8_t>(record.Event.KeyEvent.uChar.AsciiChar);
      return true;
    }
  }
}

} // namespace varlosk::windows
