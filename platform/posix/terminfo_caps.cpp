/*
 * Copies a terminal description out of the terminfo library into plain strings, flags and numbers,
 * then builds output sequences from that copy alone. load_terminfo() makes a library terminal
 * current, has read_capabilities() query it, and frees it again, so the three query helpers work
 * only between those two steps. Afterwards with_parameters() fills in cursor, region and colour
 * strings, and rendition_of_attribute() joins several of them into one string for a PC attribute.
 * An empty string stands for a missing capability throughout, and appending it does nothing.
 */
#include "platform/posix/terminfo_caps.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

// term.h defines a macro for the long name of every capability; it comes last, and the
// names above avoid those.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace varlosk::posix {

namespace {

// Drops each "$<...>" delay that terminfo strings may carry.
std::string without_padding(std::string_view text) {
  // "ab$<5>c" becomes "abc". A "$<" with no closing ">" is no delay and is kept character by
  // character.
  std::string kept;
  kept.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '$' && at + 1 < text.size() && text[at + 1] == '<') {
      const std::size_t close = text.find('>', at + 2);
      if (close != std::string_view::npos) {
        at = close + 1;
        continue;
      }
    }
    kept.push_back(text[at]);
    ++at;
  }
  return kept;
}

std::string string_capability(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr() gives null for a capability the type lacks and -1 for a name that is not a string
  // capability; both become the empty string. The returned std::string is a copy, which outlives
  // the library's description.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
    return {};
  }
  return value;
}

bool flag_capability(const char* name) {
  // tigetflag() answers -1 for a name that is not a flag, so a plain test for non-zero would take
  // that as true.
  return tigetflag(name) > 0;
}

int number_capability(const char* name) {
  // A missing number comes back negative, so callers must compare with a minimum, as the colour
  // tests do.
  return tigetnum(name);
}

TerminfoCapabilities read_capabilities() {
  TerminfoCapabilities found;
  // The four capabilities with parameters, cup, csr, setaf and setab, keep their padding here.
  // with_parameters() removes it once they are filled in.
  found.move_cursor = string_capability("cup");
  found.set_scroll_region = string_capability("csr");
  found.scroll_text_up = without_padding(string_capability("ind"));
  found.insert_row = without_padding(string_capability("il1"));
  found.delete_row = without_padding(string_capability("dl1"));
  found.erase_to_line_end = without_padding(string_capability("el"));
  found.hide_cursor = without_padding(string_capability("civis"));
  found.show_cursor = without_padding(string_capability("cnorm"));
  found.plain_rendition = without_padding(string_capability("sgr0"));
  found.colour_foreground = string_capability("setaf");
  found.colour_background = string_capability("setab");
  found.bright_rendition = without_padding(string_capability("bold"));
  found.blink_rendition = without_padding(string_capability("blink"));
  found.reverse_rendition = without_padding(string_capability("rev"));
  found.ring_bell = without_padding(string_capability("bel"));
  found.request_cursor_report = without_padding(string_capability("u7"));
  found.margins_off = without_padding(string_capability("rmam"));
  found.margins_on = without_padding(string_capability("smam"));
  found.wraps_automatically = flag_capability("am");
  found.wrap_is_delayed = flag_capability("xenl");
  found.prints_on_paper = flag_capability("hc");
  found.colour_count = number_capability("colors");
  found.column_count = number_capability("cols");
  found.row_count = number_capability("lines");
  return found;
}

// The PC numbers its colours blue = 1, green = 2, red = 4; ANSI terminals red = 1,
// green = 2, blue = 4.
int ansi_colour(int pc_colour) {
  // Bits 0 and 2 change places and bit 1 stays: PC 1 gives 4, and PC 6 gives 3. Bits above the
  // lowest three are dropped.
  return ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2);
}

// The form that nearly every terminal's cup and csr take, "LEAD%i%p1%d;%p2%dEND" with no
// other % code and no padding, filled without the library's interpreter: the cursor is
// placed for every piece of output, and the interpreter costs thousands of instructions.
std::optional<std::string> fill_common_pair(std::string_view capability, int first, int second) {
  // The "%i" adds one to both parameters, which the code below does itself: with "ESC[" before and
  // "H" after, row 4 and column 9 give "ESC[5;10H".
  constexpr std::string_view parameters = "%i%p1%d;%p2%d";
  const std::size_t at = capability.find(parameters);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view lead = capability.substr(0, at);
  const std::string_view end = capability.substr(at + parameters.size());
  for (const std::string_view part : {lead, end}) {
    if (part.find('%') != std::string_view::npos || part.find("$<") != std::string_view::npos) {
      return std::nullopt;
    }
  }
  std::string filled(lead);
  filled += std::to_string(first + 1);
  filled += ';';
  filled += std::to_string(second + 1);
  filled += end;
  return filled;
}

} // namespace

bool TerminfoCapabilities::can_address_cells() const {
  const bool scrolls_part =
      !set_scroll_region.empty() || (!insert_row.empty() && !delete_row.empty());
  return !move_cursor.empty() && scrolls_part && !prints_on_paper;
}

std::optional<TerminfoCapabilities> load_terminfo(int fd) {
  use_env(FALSE);
  int status = 0;
  // Passing `status` makes setupterm() return on failure; with a null pointer it would print a
  // message and exit the program.
  if (setupterm(nullptr, fd, &status) != OK) {
    return std::nullopt;
  }
  TerminfoCapabilities found = read_capabilities();
  // Nothing of the description is used after this: tiparm() needs none of it.
  del_curterm(cur_term);
  return found;
}

std::string with_parameters(const std::string& capability, int first, int second) {
  if (capability.empty()) {
    return {};
  }
  // A capability with a single parameter, such as setaf, lacks the pair pattern and goes on to
  // tiparm().
  if (std::optional<std::string> filled = fill_common_pair(capability, first, second)) {
    return *std::move(filled);
  }
  // tiparm() returns a buffer that the library reuses, so the text is copied before another call
  // can overwrite it.
  const char* filled = tiparm(capability.c_str(), first, second);
  return filled == nullptr ? std::string() : without_padding(filled);
}

std::string rendition_of_attribute(const TerminfoCapabilities& capabilities,
                                   std::uint8_t attribute) {
  constexpr std::uint8_t light_grey_on_black = 7;
  // Starting from the plain rendition clears whatever an earlier attribute left switched on.
  std::string rendition = capabilities.plain_rendition;
  if (attribute == light_grey_on_black) {
    return rendition;
  }
  // Attribute 0x9E splits into foreground 6, bright, background 1 and blinking. With 16 colours
  // that gives foreground 11 and background 4; with 8 colours it gives foreground 3, background 4
  // and bold for the brightness.
  const int foreground = attribute & 7;
  const bool bright = (attribute & 8) != 0;
  const int background = (attribute >> 4) & 7;
  const bool blinking = (attribute & 0x80) != 0;
  const bool has_colours = capabilities.colour_count >= 8 &&
                           !capabilities.colour_foreground.empty() &&
                           !capabilities.colour_background.empty();
  bool bright_shown = false;
  if (has_colours) {
    const bool bright_colours = capabilities.colour_count >= 16;
    rendition += with_parameters(capabilities.colour_foreground,
                                 ansi_colour(foreground) + (bright && bright_colours ? 8 : 0));
    rendition += with_parameters(capabilities.colour_background, ansi_colour(background));
    bright_shown = bright_colours;
  } else if (background != 0) {
    // Without colours the foreground is ignored, and a background other than black shows as
    // reverse video.
    rendition += capabilities.reverse_rendition;
  }
  if (bright && !bright_shown) {
    rendition += capabilities.bright_rendition;
  }
  if (blinking) {
    rendition += capabilities.blink_rendition;
  }
  return rendition;
}

} // namespace varlosk::posix
