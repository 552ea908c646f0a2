#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace varlosk::testing {

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
    slave_name_ = ptsname(master_);
  }
}

PseudoTerminal::~PseudoTerminal() {
  if (master_ >= 0) {
    close(master_);
  }
}

int PseudoTerminal::open_slave() const {
  return open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// The descriptor lives for this one query, so no slave side stays open here afterwards.
termios PseudoTerminal::slave_modes() const {
  termios modes{};
  const int slave = open_slave();
  tcgetattr(slave, &modes);
  close(slave);
  return modes;
}

} // namespace varlosk::testing
