#pragma once

// The DOS form of host names: how a host directory or file is spelled on drive C:.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlosk::posix {

// a to z upper-cased, a name part of 8, the ninth character beginning the extension, an
// extension of 3. What the component rule would refuse still gets a form: forbidden
// characters become "_", leading dots are dropped, dots after the first become "_", and a
// name made only of dots is "_".
std::string dos_form(std::string_view host_name);

// The host names of the working directory's components, from the root down; nothing
// when the host cannot tell the working directory.
std::optional<std::vector<std::string>> working_directory_components();

// The DOS forms of `host_components` joined by "\": no leading or trailing "\", and ""
// for the root.
std::string dos_path(const std::vector<std::string>& host_components);

} // namespace varlosk::posix
