#pragma once

// A character set by any name the host's iconv knows (CP850, ISO-8859-1, KOI8-R, ...).

#include "print/characters.h"

#include <memory>
#include <string>

namespace varlosk::print {

// The character set `name`: a built-in one, or iconv's. None, with the reason in
// `failure`, when iconv does not know it or it does not keep ASCII as ASCII (the page
// files' line ends and form feeds must stay themselves).
std::unique_ptr<CharacterSet> named_character_set(const std::string& name, std::string& failure);

} // namespace varlosk::print
