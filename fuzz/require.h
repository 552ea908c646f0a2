#pragma once

// A property that a fuzz target checks: a broken one ends the run as a finding, which
// libFuzzer keeps with the input that found it.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace varlosk::fuzz {

inline void require(bool held, const std::string& property) {
  if (!held) {
    std::fprintf(stderr, "broken property: %s\n", property.c_str());
    std::abort();
  }
}

} // namespace varlosk::fuzz
