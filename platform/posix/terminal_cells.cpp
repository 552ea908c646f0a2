#include "platform/posix/terminal_cells.h"

#include "platform/posix/terminal_restore.h"
#include "platform/screen.h"

#include <string_view>

namespace varlosk::posix {

namespace {

constexpr std::size_t flush_threshold = 8192;

} // namespace

TerminalCells::TerminalCells(int fd, TerminfoCapabilities capabilities, TerminalSize size,
                             const std::string& codeset)
    : capabilities_(std::move(capabilities)), size_(size), glyphs_(code_page_437_glyphs(codeset)),
      output_(fd), region_(whole_terminal()) {}

bool TerminalCells::margins_switchable() const {
  return !capabilities_.margins_off.empty() && !capabilities_.margins_on.empty();
}

// Such a terminal scrolls when that happens at the bottom of its scroll region or screen.
bool TerminalCells::wraps_at_once(TerminalPlace place) const {
  const bool scroll_edge = place.column == size_.columns - 1 &&
                           (place.row == region_.bottom || place.row == size_.rows - 1);
  return scroll_edge && capabilities_.wraps_automatically && !capabilities_.wrap_is_delayed;
}

bool TerminalCells::cannot_write(TerminalPlace place) const {
  return wraps_at_once(place) && !margins_switchable();
}

void TerminalCells::put_cell(TerminalPlace place, std::uint8_t byte, std::uint8_t attribute) {
  if (cannot_write(place)) {
    return;
  }
  const bool switch_margins = wraps_at_once(place);
  use_rendition(attribute);
  move_to(place);
  if (switch_margins) {
    emit(capabilities_.margins_off);
  }
  emit(glyphs_[byte]);
  if (switch_margins) {
    emit(capabilities_.margins_on);
  }
  // After the last column the terminal's own wrap, delayed or not, decides where its
  // cursor is: the next cell is always addressed.
  if (place.column == size_.columns - 1) {
    terminal_cursor_.reset();
  } else {
    terminal_cursor_ = TerminalPlace{place.row, place.column + 1};
  }
}

void TerminalCells::blank_row(int row, int width, std::uint8_t attribute) {
  use_rendition(attribute);
  if (capabilities_.erase_to_line_end.empty()) {
    for (int column = 0; column < width; ++column) {
      put_cell({row, column}, ' ', attribute);
    }
    return;
  }
  move_to({row, 0});
  emit(capabilities_.erase_to_line_end);
}

void TerminalCells::scroll_up(int top, int bottom, std::uint8_t attribute) {
  if (top == bottom) {
    // A scroll region needs two rows; one row scrolled is one row blanked.
    blank_row(top, size_.columns, attribute);
    return;
  }
  use_rendition(attribute);
  if (!capabilities_.set_scroll_region.empty()) {
    set_region({top, bottom});
    move_to({bottom, 0});
    emit(capabilities_.scroll_text_up.empty() ? std::string_view("\n")
                                              : std::string_view(capabilities_.scroll_text_up));
    terminal_cursor_.reset();
    return;
  }
  // Without a scroll region: the top row goes, and a blank row pushed in below the
  // scrolled rows brings the rows beneath them back to their places.
  move_to({top, 0});
  emit(capabilities_.delete_row);
  terminal_cursor_.reset();
  if (bottom < size_.rows - 1) {
    move_to({bottom, 0});
    emit(capabilities_.insert_row);
    terminal_cursor_.reset();
  }
}

void TerminalCells::hide_cursor() {
  if (capabilities_.hide_cursor.empty()) {
    return;
  }
  emit(capabilities_.hide_cursor);
  cursor_hidden_ = true;
  ever_hidden_ = true;
}

void TerminalCells::show_cursor() {
  emit(capabilities_.show_cursor);
  cursor_hidden_ = false;
}

void TerminalCells::ring_bell() {
  emit(capabilities_.ring_bell);
}

void TerminalCells::whole_terminal_scrolls() {
  set_region(whole_terminal());
}

void TerminalCells::use_default_rendition() {
  use_rendition(default_attribute);
}

void TerminalCells::flush() {
  update_reset_sequence();
  output_.flush();
}

void TerminalCells::forget_changes() {
  written_ = false;
  region_ever_set_ = false;
  ever_hidden_ = false;
  if (!reset_sequence_.empty()) {
    reset_sequence_.clear();
    set_screen_reset_sequence({});
  }
}

void TerminalCells::emit(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  output_.add(bytes);
  written_ = true;
  if (output_.pending_size() >= flush_threshold) {
    flush();
  }
}

void TerminalCells::move_to(TerminalPlace place) {
  if (terminal_cursor_ == place) {
    return;
  }
  emit(with_parameters(capabilities_.move_cursor, place.row, place.column));
  terminal_cursor_ = place;
}

void TerminalCells::use_rendition(std::uint8_t attribute) {
  if (rendition_ == attribute) {
    return;
  }
  emit(rendition_of_attribute(capabilities_, attribute));
  rendition_ = attribute;
}

// The change leaves the terminal's cursor where the type does not promise.
void TerminalCells::set_region(Region wanted) {
  if (region_ == wanted) {
    return;
  }
  emit(with_parameters(capabilities_.set_scroll_region, wanted.top, wanted.bottom));
  region_ = wanted;
  region_ever_set_ = true;
  terminal_cursor_.reset();
}

// Redundant parts (a region already whole, a cursor already shown) do no harm; a missing
// one would leave the terminal changed.
void TerminalCells::update_reset_sequence() {
  std::string sequence;
  if (written_) {
    if (region_ever_set_) {
      sequence += with_parameters(capabilities_.set_scroll_region, 0, size_.rows - 1);
    }
    sequence +=
        with_parameters(capabilities_.move_cursor, resting_place_.row, resting_place_.column);
    if (ever_hidden_) {
      sequence += capabilities_.show_cursor;
    }
    sequence += capabilities_.plain_rendition;
  }
  if (sequence != reset_sequence_) {
    reset_sequence_ = sequence;
    set_screen_reset_sequence(reset_sequence_);
  }
}

} // namespace varlosk::posix
