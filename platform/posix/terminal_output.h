#pragma once

// Bytes for a terminal, gathered and handed to it in one write at a time.

#include <string>
#include <string_view>

namespace varlosk::posix {

class TerminalOutput {
public:
  explicit TerminalOutput(int fd) : fd_(fd) {}

  void add(std::string_view bytes) { pending_.append(bytes); }
  [[nodiscard]] std::size_t pending_size() const { return pending_.size(); }
  // Writes everything gathered. Bytes a terminal that has gone away cannot take are
  // dropped.
  void flush();

private:
  int fd_;
  std::string pending_;
};

} // namespace varlosk::posix
