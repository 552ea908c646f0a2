#pragma once

// The command tail on a POSIX host: the program's arguments joined by single blanks. When
// that text is the path of an existing file, each of its names is written in its DOS form,
// and the file is remembered, so that the look-up of the name the run-time makes of the
// text reaches exactly it, whatever else shares its DOS forms.

#include "platform/posix/host_lookup.h"

#include <optional>
#include <string>
#include <vector>

namespace varlosk::posix {

struct HostCommandTail {
  std::string text;                    // without the carriage return that ends a DOS command tail
  std::optional<NamedFile> named_file; // the file the text names, when it names one
};

HostCommandTail host_command_tail(const std::vector<std::string>& arguments);

} // namespace varlosk::posix
