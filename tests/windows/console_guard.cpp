// console_guard PROGRAM ARGUMENT...: runs PROGRAM in this console and ends with its exit
// status, or with 99 when it left the console otherwise than it found it: the input and
// output modes, the cursor's size and visibility. Cells and the cursor's place are the
// test's to read from the terminal.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int console_not_put_back = 99;

struct ConsoleState {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};

  bool operator==(const ConsoleState& other) const {
    return input_mode == other.input_mode && output_mode == other.output_mode &&
           cursor.dwSize == other.cursor.dwSize && cursor.bVisible == other.cursor.bVisible;
  }
};

ConsoleState console_state() {
  ConsoleState state;
  GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &state.input_mode);
  GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &state.output_mode);
  GetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &state.cursor);
  return state;
}

// The command line after this program's own name, as Windows passed it.
std::wstring rest_of_command_line() {
  const wchar_t* line = GetCommandLineW();
  bool quoted = false;
  for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
    if (*line == L'"') {
      quoted = !quoted;
    }
  }
  while (*line == L' ' || *line == L'\t') {
    ++line;
  }
  return line;
}

} // namespace

int main() {
  const ConsoleState before = console_state();
  std::wstring command = rest_of_command_line();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process) == 0) {
    std::fprintf(stderr, "console_guard: cannot start the program\n");
    return 127;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const ConsoleState after = console_state();
  if (!(after == before)) {
    std::fprintf(stderr,
                 "console_guard: input mode %lx to %lx, output mode %lx to %lx, "
                 "cursor %lu/%d to %lu/%d\n",
                 before.input_mode, after.input_mode, before.output_mode, after.output_mode,
                 before.cursor.dwSize, before.cursor.bVisible, after.cursor.dwSize,
                 after.cursor.bVisible);
    return console_not_put_back;
  }
  return static_cast<int>(status);
}
