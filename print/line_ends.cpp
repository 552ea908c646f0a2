/*
 * Puts a CR before each lone LF, remembering between blocks whether the last byte was a CR.
 */
#include "print/line_ends.h"

namespace varlosk::print {

std::string_view UnixLineEnds::convert(std::string_view block) {
  std::size_t lone_line_feeds = 0;
  // A copy, so that the second pass starts from the same state; a block without lone LFs is
  // returned uncopied.
  bool after_carriage_return = after_carriage_return_;
  for (char byte : block) {
    lone_line_feeds += byte == '\n' && !after_carriage_return ? 1 : 0;
    after_carriage_return = byte == '\r';
  }
  if (lone_line_feeds == 0) {
    after_carriage_return_ = after_carriage_return;
    return block;
  }
  changed_any_ = true;
  converted_.clear();
  converted_.reserve(block.size() + lone_line_feeds);
  for (char byte : block) {
    if (byte == '\n' && !after_carriage_return_) {
      converted_ += '\r';
    }
    converted_ += byte;
    after_carriage_return_ = byte == '\r';
  }
  return converted_;
}

} // namespace varlosk::print
