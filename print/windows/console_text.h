#pragma once

// varlosk-print's standard output and error as Windows shows them: on a console as the
// characters themselves, redirected as text in the console's code page with CR LF line
// ends, as other console programs write it.

#include <windows.h>

#include <streambuf>
#include <string>

namespace varlosk::print::windows {

class ConsoleText final : public std::streambuf {
public:
  explicit ConsoleText(DWORD standard_handle);
  ~ConsoleText() override;
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;

protected:
  int_type overflow(int_type byte) override;
  int sync() override;

private:
  HANDLE handle_;
  bool console_ = false;
  // UTF-8 not yet written: the start of a character waits for its end.
  std::string pending_;
};

} // namespace varlosk::print::windows
