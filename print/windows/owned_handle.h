#pragma once

// A file handle of varlosk-print's, closed on every path.

#include <windows.h>

namespace varlosk::print::windows {

class OwnedHandle {
public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  [[nodiscard]] HANDLE get() const { return handle_; }

private:
  HANDLE handle_;
};

} // namespace varlosk::print::windows
