#pragma once

// The document as varlosk.exe is to read it: copied into the work folder, each line that
// ends with LF alone ended with CR LF, and its pages counted as varlosk will find them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace varlosk::print::windows {

struct DocumentCopy {
  // Empty once copied; else why the document could not be read or copied.
  std::string failure;
  // Whether it could not be opened at all, as against read or copied.
  bool not_opened = false;
  std::vector<std::size_t> page_lines;
  bool last_page_ended = false;
};

DocumentCopy copy_document(const std::wstring& document, const std::filesystem::path& copy);

} // namespace varlosk::print::windows
