/*
 * Turns a stream's UTF-8 bytes into what its standard handle can show. No put area is set, so
 * bytes reach overflow, which gathers them in pending_ until a line end or a size limit calls
 * sync. There the whole characters are taken off and written as UTF-16 to a console, or else in a
 * code page with CR LF, while a character cut short stays for the next call.
 */
#include "print/windows/console_text.h"

#include "print/windows/wide_text.h"

namespace varlosk::print::windows {

namespace {

// The length of the part of `bytes` that ends with a whole UTF-8 character.
std::size_t whole_characters(const std::string& bytes) {
  std::size_t end = bytes.size();
  // Looks back for the last lead byte. With "a" E2 82 it is found at back 2, asks for 3 bytes, and
  // so the end is 1: only the "a" is whole.
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) != 0x80) {
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      end = length > back ? bytes.size() - back : bytes.size();
      break;
    }
  }
  return end;
}

} // namespace

ConsoleText::ConsoleText(DWORD standard_handle) : handle_(GetStdHandle(standard_handle)) {
  DWORD mode = 0;
  console_ = GetConsoleMode(handle_, &mode) != 0;
}

ConsoleText::~ConsoleText() {
  sync();
}

ConsoleText::int_type ConsoleText::overflow(int_type byte) {
  if (byte != traits_type::eof()) {
    pending_ += traits_type::to_char_type(byte);
    if (byte == '\n' || pending_.size() >= 4096) {
      sync();
    }
  }
  return traits_type::not_eof(byte);
}

int ConsoleText::sync() {
  const std::size_t end = whole_characters(pending_);
  std::wstring text = wide(std::string_view(pending_).substr(0, end));
  pending_.erase(0, end);
  if (text.empty()) {
    return 0;
  }
  if (console_) {
    DWORD written = 0;
    return WriteConsoleW(handle_, text.data(), static_cast<DWORD>(text.size()), &written,
                         nullptr) != 0
               ? 0
               : -1;
  }
  std::wstring lines;
  for (wchar_t character : text) {
    if (character == L'\n') {
      lines += L'\r';
    }
    lines += character;
  }
  // GetConsoleOutputCP gives 0 when the process has no console, and the OEM code page stands in.
  const UINT code_page = GetConsoleOutputCP() != 0 ? GetConsoleOutputCP() : GetOEMCP();
  const int size = static_cast<int>(lines.size());
  std::string bytes(static_cast<std::size_t>(WideCharToMultiByte(code_page, 0, lines.data(), size,
                                                                 nullptr, 0, nullptr, nullptr)),
                    '\0');
  WideCharToMultiByte(code_page, 0, lines.data(), size, bytes.data(),
                      static_cast<int>(bytes.size()), nullptr, nullptr);
  std::string_view rest = bytes;
  // WriteFile may take only part of the bytes; taking none counts as failure, or the loop would
  // not end.
  while (!rest.empty()) {
    DWORD written = 0;
    if (WriteFile(handle_, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) == 0 ||
        written == 0) {
      return -1;
    }
    rest.remove_prefix(written);
  }
  return 0;
}

} // namespace varlosk::print::windows
