/*
 * Lists the paths where varlosk may be, from the running executable's own location and a path
 * compiled in, and picks the first this user may execute.
 */
#include "print/posix/program_location.h"

#include <climits>
#include <unistd.h>

namespace varlosk::print {

std::vector<std::string> varlosk_candidates() {
  std::vector<std::string> candidates;
  char own[PATH_MAX];
  const auto length = readlink("/proc/self/exe", own, sizeof own - 1);
  if (length > 0) {
    // readlink adds no terminating null, so the length it returns bounds the string.
    std::string path(own, static_cast<std::size_t>(length));
    // The slash stays: /usr/bin/varlosk-print becomes /usr/bin/.
    path.erase(path.rfind('/') + 1);
    candidates.push_back(path + "varlosk");
  }
  candidates.push_back(VARLOSK_PRINT_INSTALLED_VARLOSK);
  return candidates;
}

std::string find_varlosk() {
  for (const std::string& candidate : varlosk_candidates()) {
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

} // namespace varlosk::print
