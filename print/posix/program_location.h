#pragma once

// Where varlosk-print finds the varlosk program it runs.

#include <string>
#include <vector>

namespace varlosk::print {

// The places looked at, in order: beside varlosk-print's own executable, then the
// directory it was installed to.
std::vector<std::string> varlosk_candidates();

// The first candidate that is an executable file; empty when none is.
std::string find_varlosk();

} // namespace varlosk::print
