#pragma once

// The one place where a host call interrupted by a signal is made again. close() never
// goes through here: after EINTR its descriptor may already be gone.

#include <cerrno>

namespace varlosk::posix {

template <typename HostCall> auto retry_on_interrupt(HostCall call) {
  auto result = call();
  while (result == -1 && errno == EINTR) {
    result = call();
  }
  return result;
}

} // namespace varlosk::posix
