#pragma once

// What the screen needs of the terminal type named by TERM, read from its terminfo
// description once. Strings are empty where the type lacks the capability; padding
// (delays for slow hardware terminals) is left out.

#include <cstdint>
#include <optional>
#include <string>

namespace varlosk::posix {

struct TerminfoCapabilities {
  std::string move_cursor;           // cup (row, column)
  std::string set_scroll_region;     // csr (top, bottom)
  std::string scroll_text_up;        // ind
  std::string insert_row;            // il1
  std::string delete_row;            // dl1
  std::string erase_to_line_end;     // el
  std::string hide_cursor;           // civis
  std::string show_cursor;           // cnorm
  std::string plain_rendition;       // sgr0
  std::string colour_foreground;     // setaf (colour)
  std::string colour_background;     // setab (colour)
  std::string bright_rendition;      // bold
  std::string blink_rendition;       // blink
  std::string reverse_rendition;     // rev
  std::string ring_bell;             // bel
  std::string request_cursor_report; // u7
  std::string margins_off;           // rmam
  std::string margins_on;            // smam
  bool wraps_automatically = false;  // am
  bool wrap_is_delayed = false;      // xenl
  bool prints_on_paper = false;      // hc
  int colour_count = -1;             // colors
  int column_count = -1;             // cols
  int row_count = -1;                // lines

  // The type can position the cursor and scroll part of the screen.
  [[nodiscard]] bool can_address_cells() const;
};

// The description of $TERM, read for the terminal on `fd`; nothing when TERM is unset or
// names no known type. Neither LINES nor COLUMNS overrides the description's size.
std::optional<TerminfoCapabilities> load_terminfo(int fd);

// A parameterised capability with its parameters filled in, padding left out.
std::string with_parameters(const std::string& capability, int first, int second = 0);

// The rendition that shows PC attribute `attribute`: 7 is the terminal's default one.
std::string rendition_of_attribute(const TerminfoCapabilities& capabilities,
                                   std::uint8_t attribute);

} // namespace varlosk::posix
