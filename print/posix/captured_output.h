#pragma once

// A file of the work directory that a child writes its standard output to.

#include <string>

namespace varlosk::print {

class CapturedOutput {
public:
  explicit CapturedOutput(const std::string& path);
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // -1 when it could not be made.
  [[nodiscard]] int descriptor() const { return descriptor_; }

private:
  int descriptor_ = -1;
};

} // namespace varlosk::print
