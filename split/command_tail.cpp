/*
 * Builds a new string on each call from a local copy of the DOS command tail.
 */
#include "split/command_tail.h"

#include "platform/dos_names.h"

#include <string>

namespace varlosk {

SpaceString command_tail(RunContext& run) {
  const std::string tail = run.dos.command_tail();
  std::size_t next = 0;
  // Only spaces are skipped; a leading tab stays in the text.
  while (next < tail.size() && tail[next] == ' ') {
    ++next;
  }
  std::string text;
  for (; next < tail.size() && tail[next] != '\r' && tail[next] != '\0'; ++next) {
    text.push_back(dos_upper(tail[next]));
  }
  return SpaceString(run.strings, text);
}

} // namespace varlosk
