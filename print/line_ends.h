#pragma once

// Unix text for varlosk, which ends a line only at a CR: each LF that does not follow a CR
// becomes CR LF, so that lines ending with LF alone, and each such line of a document with
// mixed line ends, are lines for varlosk too.

#include <string>
#include <string_view>

namespace varlosk::print {

class UnixLineEnds {
public:
  // The next block of the document, converted; the result lasts until the next call.
  std::string_view convert(std::string_view block);
  // Whether any LF so far needed its CR.
  [[nodiscard]] bool changed_any() const { return changed_any_; }

private:
  std::string converted_;
  bool after_carriage_return_ = false;
  bool changed_any_ = false;
};

} // namespace varlosk::print
