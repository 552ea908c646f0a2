#pragma once

// The document as varlosk is to read it: opened for reading only, and where its lines end
// with LF alone, or it comes through a pipe, a copy in the work directory with CR LF line
// ends. Either way varlosk reads it as its standard input, so that any name the user can
// type reaches it, and the pages it holds are counted as varlosk will find them.

#include <cstddef>
#include <string>
#include <vector>

namespace varlosk::print {

class DocumentInput {
public:
  explicit DocumentInput(const std::string& path);
  ~DocumentInput();
  DocumentInput(const DocumentInput&) = delete;
  DocumentInput& operator=(const DocumentInput&) = delete;

  // Reads the document through, counting its pages and making the copy `copy_path` where
  // one is needed; false, with failure() saying why, when it cannot be read or copied.
  bool prepare(const std::string& copy_path);

  // -1 when it could not be opened or prepared; failure() says why.
  [[nodiscard]] int descriptor() const { return descriptor_; }
  [[nodiscard]] const std::string& failure() const { return failure_; }
  // The number of lines of each page, once prepared.
  [[nodiscard]] const std::vector<std::size_t>& page_lines() const { return page_lines_; }
  // Whether its last page ends with its form-feed line.
  [[nodiscard]] bool last_page_ended() const { return last_page_ended_; }

private:
  // Reads the rest of the document, counting its pages, and writes it converted to `copy`
  // unless that is -1; `changed` tells whether the conversion changed anything.
  bool read_through(int copy, bool& changed);
  void close_descriptor();

  int descriptor_ = -1;
  bool seekable_ = false;
  long long start_ = 0;
  std::string failure_;
  std::vector<std::size_t> page_lines_;
  bool last_page_ended_ = false;
};

} // namespace varlosk::print
