#pragma once

// The paper sizes whose layout varlosk-print knows, by the names lp and IPP give them.

#include <optional>
#include <string_view>

namespace varlosk::print {

struct MediaSize {
  std::string_view name;
  // In points, 72 to the inch.
  int width = 0;
  int height = 0;
};

// Letter or A4 when the paper is not known: as narrow as A4 and as short as Letter.
inline constexpr MediaSize letter_or_a4{"Letter or A4", 595, 792};

// The size that a media value names ("A4", "na_letter_8.5x11in", "a4,tray1"); none when it
// names no size known here.
std::optional<MediaSize> media_size(std::string_view media);

} // namespace varlosk::print
