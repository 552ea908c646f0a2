/*
 * Counts the lines of each page byte by byte, with flags that outlive a block, so that a line or a
 * CR LF may be split between two calls. The page in progress is recorded only by `finish`, which
 * must follow the last block.
 */
#include "print/document_pages.h"

#include "split/page_rule.h"

namespace varlosk::print {

namespace {

constexpr char ctrl_z = '\x1A';

} // namespace

void DocumentPages::feed(std::string_view block) {
  for (char byte : block) {
    if (ended_) {
      return;
    }
    if (skip_line_feed_) {
      skip_line_feed_ = false;
      if (byte == '\n') {
        continue;
      }
    }
    if (byte == ctrl_z) {
      ended_ = true;
      return;
    }
    if (byte == '\r') {
      end_line();
      skip_line_feed_ = true;
      continue;
    }
    // A NUL is dropped from its line, but it starts one all the same.
    line_started_ = true;
    line_holds_page_end_ = line_holds_page_end_ || byte == page_rule::page_end;
  }
}

void DocumentPages::finish() {
  if (line_started_) {
    end_line();
  }
  // Set before the remaining lines are pushed, which resets the count to 0 in either case.
  last_page_ended_ = !page_lines_.empty() && lines_of_page_ == 0;
  if (lines_of_page_ != 0) {
    page_lines_.push_back(lines_of_page_);
    lines_of_page_ = 0;
  }
  ended_ = true;
}

void DocumentPages::end_line() {
  ++lines_of_page_;
  if (line_holds_page_end_) {
    page_lines_.push_back(lines_of_page_);
    lines_of_page_ = 0;
  }
  line_started_ = false;
  line_holds_page_end_ = false;
}

} // namespace varlosk::print
