/*
 * Asks the driver for the window size, replacing each missing dimension separately.
 */
#include "platform/posix/terminal_size.h"

#include <sys/ioctl.h>

namespace varlosk::posix {

TerminalSize terminal_size(int fd, TerminalSize fallback) {
  winsize window{};
  if (ioctl(fd, TIOCGWINSZ, &window) != 0) {
    return fallback;
  }
  // 0 columns by 50 rows with fallback 80 by 24 gives 80 by 50.
  return {window.ws_col != 0 ? window.ws_col : fallback.columns,
          window.ws_row != 0 ? window.ws_row : fallback.rows};
}

} // namespace varlosk::posix
