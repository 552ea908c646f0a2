#pragma once

// The DOS form of host names: how a host directory or file is spelled on drive C:.

#include "platform/dos_names.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlosk::posix {

// The host names of the working directory's components, from the root down; nothing
// when the host cannot tell the working directory.
std::optional<std::vector<std::string>> working_directory_components();

// The components of `path` split at "/" runs: no empty ones.
std::vector<std::string_view> host_components(std::string_view path);

// The DOS forms of `host_components` joined by "\": no leading or trailing "\", and ""
// for the root.
std::string dos_path(const std::vector<std::string>& host_components);

} // namespace varlosk::posix
