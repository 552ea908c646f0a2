/*
 * Copies a document block by block, converting its line ends on the way and counting the pages of
 * the converted text. The result's failure text stays empty only when the whole input was read and
 * written; the page counts are filled in only then. Both files are closed on every return by their
 * OwnedHandle.
 */
#include "print/windows/document_copy.h"

#include "print/document_pages.h"
#include "print/line_ends.h"
#include "print/windows/owned_handle.h"
#include "print/windows/wide_text.h"

#include <windows.h>

#include <array>

namespace varlosk::print::windows {

namespace {

constexpr DWORD block_size = 64 * 1024;

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0 ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

} // namespace

DocumentCopy copy_document(const std::wstring& document, const std::filesystem::path& copy) {
  DocumentCopy result;
  // Others may go on reading and writing it: it is read once, as it stands.
  const OwnedHandle in(CreateFileW(document.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (in.get() == INVALID_HANDLE_VALUE) {
    result.failure = error_text(GetLastError());
    result.not_opened = true;
    return result;
  }
  // CREATE_NEW fails if the name is taken, so an existing file is never overwritten, and share
  // mode 0 keeps others out while it is written.
  const OwnedHandle out(CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (out.get() == INVALID_HANDLE_VALUE) {
    result.failure = "cannot copy it to the work folder: " + error_text(GetLastError());
    return result;
  }
  // One converter and one counter serve all the blocks, since a CR LF pair or a page can lie
  // across the border of two.
  UnixLineEnds line_ends;
  DocumentPages pages;
  std::array<char, block_size> block{};
  for (;;) {
    DWORD got = 0;
    if (ReadFile(in.get(), block.data(), block_size, &got, nullptr) == 0) {
      // A pipe's writer that closes it ends the document.
      if (GetLastError() == ERROR_BROKEN_PIPE) {
        break;
      }
      result.failure = error_text(GetLastError());
      return result;
    }
    if (got == 0) {
      break;
    }
    const std::string_view converted = line_ends.convert({block.data(), got});
    // The counter gets the same bytes as the copy, not those read, so its numbers describe the
    // copy.
    pages.feed(converted);
    if (!write_all(out.get(), converted)) {
      result.failure = "cannot copy it to the work folder: " + error_text(GetLastError());
      return result;
    }
  }
  pages.finish();
  result.page_lines = pages.page_lines();
  result.last_page_ended = pages.last_page_ended();
  return result;
}

} // namespace varlosk::print::windows
