#pragma once

// Where varlosk-print finds the varlosk program it runs.

#include <string>
#include <vector>

namespace varlosk::print {

// The places looked at, in order, each as the message names it: beside varlosk-print's own
// executable, the directory the programs were built to be installed in, then PATH.
std::vector<std::string> varlosk_places();

// The first of those that holds an executable varlosk; empty when none does.
std::string find_varlosk();

} // namespace varlosk::print
