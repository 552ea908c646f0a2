#include "print/windows/console_answer.h"

#include "print/windows/wide_text.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace varlosk::print::windows {

namespace {

// A console control handler has no context of its own: what it notes is the process's.
std::atomic<bool> stop_asked{false};
// The console input that a read of the answer waits on, while it waits.
std::atomic<HANDLE> answer_input{INVALID_HANDLE_VALUE};

// Types Enter in the console, so that a read of a line waiting there returns.
void end_waiting_read(HANDLE input) {
  INPUT_RECORD keys[2]{};
  for (int index = 0; index < 2; ++index) {
    keys[index].EventType = KEY_EVENT;
    keys[index].Event.KeyEvent.bKeyDown = index == 0 ? TRUE : FALSE;
    keys[index].Event.KeyEvent.wRepeatCount = 1;
    keys[index].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    keys[index].Event.KeyEvent.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  WriteConsoleInputW(input, keys, 2, &written);
}

// Set once the run has cleaned up after a stop.
std::atomic<HANDLE> cleaned_up{nullptr};
// Windows ends the process once the handler of a closed console, a log-off or a shut-down
// returns, and gives it a few seconds: long enough to remove the work folder.
constexpr DWORD clean_up_limit_ms = 4000;

// Not every console ends a read of a line at Ctrl-C (wine's does not), so the handler ends
// it itself.
BOOL WINAPI note_stop(DWORD event) {
  stop_asked = true;
  if (const HANDLE input = answer_input; input != INVALID_HANDLE_VALUE) {
    end_waiting_read(input);
  }
  const bool process_ends =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (const HANDLE done = cleaned_up; process_ends && done != nullptr) {
    WaitForSingleObject(done, clean_up_limit_ms);
  }
  return TRUE;
}

constexpr wchar_t end_of_input = L'\x1A';

// The console's input, in line mode with echo and Ctrl-C as a control event, for one line;
// its mode is put back after.
class ConsoleInput {
public:
  ConsoleInput()
      : handle_(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)) {
    if (handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &saved_mode_) == 0) {
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
    if (handle_ != INVALID_HANDLE_VALUE) {
      SetConsoleMode(handle_, ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                  ENABLE_INSERT_MODE | ENABLE_EXTENDED_FLAGS |
                                  (saved_mode_ & ENABLE_QUICK_EDIT_MODE));
      FlushConsoleInputBuffer(handle_);
      answer_input = handle_;
    }
  }
  ~ConsoleInput() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      answer_input = INVALID_HANDLE_VALUE;
      // Nothing typed for the question, nor the Enter of a stop, is left for the shell.
      FlushConsoleInputBuffer(handle_);
      SetConsoleMode(handle_, saved_mode_);
      CloseHandle(handle_);
    }
  }
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;

  [[nodiscard]] bool is_console() const { return handle_ != INVALID_HANDLE_VALUE; }

  // The line typed, without its line end; none at Ctrl-C or when the console is gone.
  std::optional<std::wstring> line() const {
    std::wstring typed;
    for (;;) {
      wchar_t buffer[64];
      DWORD got = 0;
      if (ReadConsoleW(handle_, buffer, 64, &got, nullptr) == 0 || stop_asked) {
        return std::nullopt;
      }
      // Ctrl-C ends a read with nothing read, maybe before its handler has run.
      if (got == 0) {
        stop_asked = true;
        return std::nullopt;
      }
      typed.append(buffer, got);
      if (const auto end = typed.find(L'\n'); end != std::wstring::npos) {
        typed.erase(end);
        if (!typed.empty() && typed.back() == L'\r') {
          typed.pop_back();
        }
        return typed;
      }
    }
  }

private:
  HANDLE handle_;
  DWORD saved_mode_ = 0;
};

// A line of standard input, without a console; none at its end.
std::optional<std::string> standard_input_line() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::string line;
  for (;;) {
    char byte = 0;
    DWORD got = 0;
    if (ReadFile(input, &byte, 1, &got, nullptr) == 0 || got == 0) {
      return std::nullopt;
    }
    if (byte == '\n') {
      return line;
    }
    if (line.size() < 16) {
      line += byte;
    }
  }
}

} // namespace

ConsoleStop::ConsoleStop() {
  cleaned_up = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(note_stop, TRUE);
}

ConsoleStop::~ConsoleStop() {
  cleaned_up_after_stop();
  SetConsoleCtrlHandler(note_stop, FALSE);
  if (const HANDLE done = cleaned_up.exchange(nullptr); done != nullptr) {
    CloseHandle(done);
  }
}

void ConsoleStop::cleaned_up_after_stop() const {
  if (const HANDLE done = cleaned_up; done != nullptr) {
    SetEvent(done);
  }
}

bool ConsoleStop::asked() const {
  return stop_asked;
}

TurnOverReply wait_for_turn_over(const ConsoleStop& stop) {
  TurnOverReply reply;
  const ConsoleInput console;
  reply.from_terminal = console.is_console();
  if (!console.is_console()) {
    const std::optional<std::string> line = standard_input_line();
    reply.answer = stop.asked() ? TurnOverAnswer::stopped
                   : line       ? answer_of_line(*line)
                                : TurnOverAnswer::no_answer;
    return reply;
  }
  const std::optional<std::wstring> line = console.line();
  if (stop.asked() || !line) {
    reply.answer = TurnOverAnswer::stopped;
  } else if (!line->empty() && (*line)[0] == end_of_input) {
    // Ctrl-Z then Enter, the console's end of input, is a stop the user chose.
    reply.answer = TurnOverAnswer::stop;
  } else {
    reply.answer = answer_of_line(utf8(*line));
  }
  return reply;
}

} // namespace varlosk::print::windows
