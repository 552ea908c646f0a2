#pragma once

// A file of the work directory that a child writes its standard output to.

#include <string>

namespace varlosk::print {

class OutputFile {
public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // -1 when it could not be made.
  [[nodiscard]] int descriptor() const { return descriptor_; }

private:
  int descriptor_ = -1;
};

} // namespace varlosk::print
