/*
 * Splits a media value at its commas and returns the first word found in a fixed table, ignoring
 * case.
 */
#include "print/media_size.h"

#include <array>
#include <cctype>
#include <string>

namespace varlosk::print {

namespace {

struct MediaName {
  std::string_view word;
  MediaSize size;
};

constexpr MediaSize letter{"Letter", 612, 792};
constexpr MediaSize legal{"Legal", 612, 1008};
// Millimetres rounded to whole points: 210 / 25.4 * 72 is 595.3, and 297 gives 841.9.
constexpr MediaSize a4{"A4", 595, 842};
constexpr MediaSize a5{"A5", 420, 595};

// The PPD names and the IPP self-describing names, lower-cased.
constexpr std::array media_names{
    MediaName{"letter", letter}, MediaName{"na_letter_8.5x11in", letter},
    MediaName{"legal", legal},   MediaName{"na_legal_8.5x14in", legal},
    MediaName{"a4", a4},         MediaName{"iso_a4_210x297mm", a4},
    MediaName{"a5", a5},         MediaName{"iso_a5_148x210mm", a5},
};

std::string lower_case(std::string_view text) {
  std::string lowered(text);
  for (char& byte : lowered) {
    // tolower is undefined for negative values, which a plain char above 0x7F may be.
    byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
  }
  return lowered;
}

} // namespace

std::optional<MediaSize> media_size(std::string_view media) {
  // A media value may list a size, a source and a type, separated by commas.
  std::size_t start = 0;
  // In "tray1,A4" the first word matches nothing, start becomes 6 and "a4" is found. A trailing
  // comma leaves start equal to the size, which substr accepts as an empty word.
  while (start <= media.size()) {
    const auto end = media.find(',', start);
    const std::string word = lower_case(media.substr(start, end - start));
    for (const MediaName& known : media_names) {
      if (word == known.word) {
        return known.size;
      }
    }
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return std::nullopt;
}

} // namespace varlosk::print
