/*
 * Finds varlosk.exe in the folder of the running program and runs it to its end, with no keys to
 * read and its output caught in a transcript file. A result without a status means that it was not
 * started, and failure then says why.
 */
#include "print/windows/varlosk_process.h"

#include "print/windows/owned_handle.h"
#include "print/windows/wide_text.h"

#include <windows.h>

#include <vector>

namespace varlosk::print::windows {

namespace {

// A file opened for the child to inherit; the caller's handle is closed once it has started.
HANDLE inheritable_file(const wchar_t* path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::filesystem::path varlosk_beside_this_program() {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    // A name that does not fit is cut and reported as long as the buffer: 300 characters in 260
    // give 260, so the buffer doubles to 520 and the next try returns 300.
    if (length < name.size()) {
      return std::filesystem::path(std::wstring(name.data(), length)).parent_path() /
             L"varlosk.exe";
    }
    name.resize(name.size() * 2);
  }
}

VarloskRun run_varlosk(const std::filesystem::path& program, const std::wstring& document_name,
                       const std::filesystem::path& folder,
                       const std::filesystem::path& transcript) {
  VarloskRun run;
  // Reading from NUL meets the end of input at once, so the child cannot sit waiting for a key.
  const OwnedHandle keys(inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING));
  const OwnedHandle output(inheritable_file(transcript.c_str(), GENERIC_WRITE, CREATE_NEW));
  if (keys.get() == INVALID_HANDLE_VALUE || output.get() == INVALID_HANDLE_VALUE) {
    run.failure = error_text(GetLastError());
    return run;
  }
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = keys.get();
  start.hStdOutput = output.get();
  // Output and errors share one handle and so one file position, which keeps them in the order
  // written.
  start.hStdError = output.get();
  // The name is quoted, so that a folder with blanks in its name is no second argument.
  std::wstring command_line = L"\"" + program.wstring() + L"\" " + document_name;
  PROCESS_INFORMATION process{};
  // Handles must be inherited for the three above to work in the child. The command line is passed
  // as a writable buffer because CreateProcessW may change it.
  if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     folder.c_str(), &start, &process) == 0) {
    run.failure = error_text(GetLastError());
    return run;
  }
  CloseHandle(process.hThread);
  // Waits without a limit. The child was started with no flags and shares the console, so Ctrl-C
  // there reaches it too.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  run.status = static_cast<int>(status);
  return run;
}

} // namespace varlosk::print::windows
