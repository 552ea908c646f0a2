#pragma once

// The document, opened for reading only: varlosk reads it as its standard input, so that
// any name the user can type reaches it.

#include <string>

namespace varlosk::print {

class DocumentInput {
public:
  explicit DocumentInput(const std::string& path);
  ~DocumentInput();
  DocumentInput(const DocumentInput&) = delete;
  DocumentInput& operator=(const DocumentInput&) = delete;

  // -1 when it could not be opened; failure() says why.
  [[nodiscard]] int descriptor() const { return descriptor_; }
  [[nodiscard]] const std::string& failure() const { return failure_; }

private:
  int descriptor_ = -1;
  std::string failure_;
};

// Whether a file of that name exists, so that `--help` names it rather than asking for help.
bool file_exists(const std::string& path);

} // namespace varlosk::print
