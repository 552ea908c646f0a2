#pragma once

// The character sets Windows knows, by the names its code pages go by: CP850, IBM850 or 850,
// WINDOWS-1252, ISO-8859-1, and UTF-8 and CP437 built in.

#include "print/characters.h"

#include <memory>
#include <string>

namespace varlosk::print::windows {

// None, with `failure` saying why, for a name Windows has no code page of, or one whose code
// page does not keep ASCII as it is.
std::unique_ptr<CharacterSet> code_page_character_set(const std::string& name,
                                                      std::string& failure);

} // namespace varlosk::print::windows
