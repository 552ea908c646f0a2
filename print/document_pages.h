#pragma once

// Where each page of a document ends, as varlosk reads the document: fed the document's
// bytes block by block, after UnixLineEnds, so that every LF follows a CR. In such a
// document a line ends at each CR (an LF right after it is part of the line end), a NUL is
// no part of any line, a Ctrl-Z ends the document, and so does the end of the bytes; no
// line holds a CR or an LF.

#include <cstddef>
#include <string_view>
#include <vector>

namespace varlosk::print {

class DocumentPages {
public:
  void feed(std::string_view block);
  // The end of the bytes. A page whose last line holds no form feed counts as one too.
  void finish();

  // The number of lines of each page, in order.
  [[nodiscard]] const std::vector<std::size_t>& page_lines() const { return page_lines_; }
  // Whether the last page ends with its form-feed line, as a document that varlosk splits
  // whole does; false when lines follow the last form feed or there is no page.
  [[nodiscard]] bool last_page_ended() const { return last_page_ended_; }

private:
  void end_line();

  std::vector<std::size_t> page_lines_;
  std::size_t lines_of_page_ = 0;
  bool line_started_ = false;
  bool line_holds_page_end_ = false;
  bool skip_line_feed_ = false;
  bool ended_ = false;
  bool last_page_ended_ = false;
};

} // namespace varlosk::print
