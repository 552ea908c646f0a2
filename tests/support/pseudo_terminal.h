#pragma once

// A fresh pseudo-terminal: its master side here, its slave side by name.

#include <string>
#include <termios.h>

namespace varlosk::testing {

class PseudoTerminal {
public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  [[nodiscard]] bool usable() const { return !slave_name_.empty(); }
  [[nodiscard]] int master() const { return master_; }
  [[nodiscard]] const std::string& slave_name() const { return slave_name_; }
  // A descriptor of the slave side that does not make it the controlling terminal.
  [[nodiscard]] int open_slave() const;
  // The slave's modes, seen through a descriptor of its own.
  [[nodiscard]] termios slave_modes() const;

private:
  int master_ = -1;
  std::string slave_name_;
};

} // namespace varlosk::testing
