/*
 * Turns a typed name into a named device or a full disk name with drive and path. resolve_name
 * tries the device names first, then makes the start of the name from the typed or current drive,
 * adding that drive's current directory when the name is relative. CanonicalName takes the
 * remaining characters one by one, cutting each component to eight plus three and resolving dot
 * components as it goes. finish comes last, since it moves the text out.
 */
#include "runtime/resolve_name.h"

#include "platform/dos_names.h"
#include "runtime/run_error.h"

#include <array>
#include <cstdint>

namespace varlosk {
namespace {

// The kinds in the order of device_names.
constexpr std::array<DeviceKind, device_names.size()> device_kinds{
    DeviceKind::keyboard, DeviceKind::screen,   DeviceKind::console,
    DeviceKind::serial1,  DeviceKind::serial2,  DeviceKind::printer1,
    DeviceKind::printer2, DeviceKind::printer3, DeviceKind::pipe,
};

// Builds a canonical name one character at a time, component by component.
class CanonicalName {
public:
  explicit CanonicalName(std::string start) : text_(std::move(start)) {
    component_start_ = text_.size();
  }

  void take(char typed) {
    const char c = dos_upper(typed);
    // Appended before any check, so even an extension character dropped below must fit within the
    // 128 for a moment.
    append(c);
    if (is_forbidden_in_dos_name(c)) {
      raise_error(error::bad_file_name);
    }
    if (is_dos_separator(c)) {
      end_component();
      return;
    }
    if (c == '*' || c == '?') {
      wildcard_ = true;
    }
    switch (state_) {
    case State::empty:
      state_ = c == '.' ? State::dot : State::name_part;
      name_length_ = c == '.' ? 0 : 1;
      break;
    case State::dot:
      // No name begins with a dot; only "." and ".." do.
      if (c != '.') {
        raise_error(error::bad_file_name);
      }
      state_ = State::dot_dot;
      break;
    case State::dot_dot:
      // Only a separator may follow "..". raise_error never returns, so this case cannot run into
      // the next.
      raise_error(error::bad_file_name);
    case State::name_part:
      if (c == '.') {
        state_ = State::extension;
        extension_length_ = 0;
      } else if (name_length_ == 8) {
        // The ninth character begins the extension.
        text_.back() = '.';
        // The character goes in again after the dot that replaced it: LONGFILENAME becomes
        // LONGFILE.NAM, its final E dropped by the extension case.
        append(c);
        state_ = State::extension;
        extension_length_ = 1;
      } else {
        ++name_length_;
      }
      break;
    case State::extension:
      if (c == '.') {
        raise_error(error::bad_file_name);
      }
      if (extension_length_ == 3) {
        text_.pop_back();
      } else {
        ++extension_length_;
      }
      break;
    }
  }

  ResolvedName finish() {
    if (state_ == State::dot || state_ == State::dot_dot) {
      drop_dot_component();
    }
    // A deep current directory can make the name too long without a typed character.
    if (text_.size() > longest_canonical_name) {
      raise_error(error::bad_file_name);
    }
    return {DeviceKind::disk, std::move(text_), wildcard_};
  }

private:
  enum class State : std::uint8_t { empty, dot, dot_dot, name_part, extension };

  void append(char c) {
    text_.push_back(c);
    if (text_.size() > longest_canonical_name) {
      raise_error(error::bad_file_name);
    }
  }

  void end_component() {
    if (state_ == State::dot || state_ == State::dot_dot) {
      // The separator just appended goes too, as the one before the dots stays. This must run
      // before state_ is reset, which tells "." from "..".
      text_.pop_back();
      drop_dot_component();
    }
    component_start_ = text_.size();
    state_ = State::empty;
    name_length_ = 0;
    extension_length_ = 0;
    wildcard_ = false;
  }

  // Removes a "." or ".." component (without a following separator), and for ".." the
  // component before it, leaving the separator in front as the last character.
  void drop_dot_component() {
    const bool parent = state_ == State::dot_dot;
    text_.resize(component_start_);
    if (!parent) {
      return;
    }
    // text_ ends with the separator in front of ".."; the root's separator follows "X:".
    const std::size_t separator = text_.size() - 1;
    if (separator <= 2) {
      raise_error(error::bad_file_name);
    }
    // For "C:\A\B\" the separator is at 6 and the search stops at 4, leaving "C:\A\". The root's
    // separator at 2 always ends the search.
    std::size_t previous = separator - 1;
    while (!is_dos_separator(text_[previous])) {
      --previous;
    }
    text_.resize(previous + 1);
    component_start_ = text_.size();
  }

  std::string text_;
  std::size_t component_start_ = 0;
  State state_ = State::empty;
  int name_length_ = 0;
  int extension_length_ = 0;
  bool wildcard_ = false;
};

} // namespace

std::optional<DeviceKind> device_name_kind(std::string_view name) {
  if (const std::optional<std::size_t> index = device_name_index(name)) {
    return device_kinds[*index];
  }
  return std::nullopt;
}

ResolvedName resolve_name(std::string_view name, Dos& dos) {
  if (const auto kind = device_name_kind(name)) {
    return {*kind, std::string(name), false};
  }
  std::string start;
  std::size_t next = 0;
  if (name.size() >= 2 && name[1] == ':') {
    start = {dos_upper(name[0]), ':'};
    next = 2;
  } else {
    start = {static_cast<char>('A' + dos.current_drive()), ':'};
  }
  // Relative covers "C:FILE", a bare "C:" and an empty name; the end test comes first so that
  // name[next] is not read past the end.
  if (next == name.size() || !is_dos_separator(name[next])) {
    // Drives count from 1 here, so 'C' (67) gives 3, while current_drive counts from 0.
    const auto drive = static_cast<std::uint8_t>(static_cast<std::uint8_t>(start[0]) - 64);
    const auto directory = dos.current_directory(drive);
    if (!directory) {
      raise_error(error::device_unavailable);
    }
    start += '\\';
    start += *directory;
    // An empty directory text leaves the separator just added at the end, so the root does not get
    // two.
    if (start.back() != '\\') {
      start += '\\';
    }
  }
  CanonicalName canonical(std::move(start));
  for (; next < name.size(); ++next) {
    canonical.take(name[next]);
  }
  return canonical.finish();
}

} // namespace varlosk
