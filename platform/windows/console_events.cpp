#include "platform/windows/console_events.h"

#include "platform/windows/console_restore.h"

#include <windows.h>

namespace varlosk::windows {

namespace {

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
    return TRUE;
  default:
    // Windows ends the program when the handlers return; the console first gets back
    // what the run took.
    put_back_console();
    return FALSE;
  }
}

} // namespace

void ConsoleEvents::take_over() {
  if (!taken_) {
    taken_ = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
  }
}

void ConsoleEvents::put_back() {
  if (taken_) {
    SetConsoleCtrlHandler(on_console_event, FALSE);
    taken_ = false;
  }
}

} // namespace varlosk::windows
