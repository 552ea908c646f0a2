// resolve_name on any name from a few current directories: never a crash; a device name
// comes back unchanged; a disk name as a canonical name of at most 128 characters, upper
// case, in 8.3 components without "." or "..", which resolves to itself again; otherwise
// error 64 or 68.

#include "platform/sim/sim_pc.h"
#include "require.h"
#include "runtime/resolve_name.h"
#include "runtime/run_error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varlosk::fuzz {
namespace {

// The current directory of C: as DOS reports it; the last one leaves only a few
// characters for the typed name before 128.
constexpr std::array<std::string_view, 4> directories{
    "", "DOCS", "A\\B.C\\D",
    "DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY"
    "\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY"};

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

std::vector<std::string> components_of(std::string_view path) {
  // Starting with one empty component keeps `back()` valid and makes the bare root, whose rest
  // after "C:\" is empty, yield one empty component.
  std::vector<std::string> components(1);
  for (const char c : path) {
    if (is_separator(c)) {
      components.emplace_back();
    } else {
      components.back() += c;
    }
  }
  return components;
}

// Accepts an empty component, as the root gives, and an empty extension as in "A.". With
// "FILE.TXT" the dot is at 4 and 8 - 4 - 1 = 3 characters follow, which fits; ".TXT" fails for its
// empty base, "A.B.C" for its second dot.
bool is_eight_three(const std::string& component) {
  const std::size_t dot = component.find('.');
  if (dot == std::string::npos) {
    return component.size() <= 8;
  }
  return dot > 0 && dot <= 8 && component.size() - dot - 1 <= 3 &&
         component.find('.', dot + 1) == std::string::npos;
}

void check_canonical(const ResolvedName& resolved, const std::string& shown) {
  const std::string& text = resolved.text;
  require(text.size() <= longest_canonical_name, "at most 128 characters: " + shown);
  // The size test comes first because the indexing here and the `substr(3)` below rely on it; a
  // broken property aborts, so nothing after it runs on a shorter text.
  require(text.size() >= 3 && text[1] == ':' && is_separator(text[2]),
          "a drive, a colon and the root: " + shown);
  for (const char c : text) {
    require(c < 'a' || c > 'z', "upper case: " + shown);
  }
  const std::vector<std::string> components = components_of(std::string_view(text).substr(3));
  for (const std::string& component : components) {
    require(component != "." && component != "..", "no \".\" or \"..\" component: " + shown);
    require(is_eight_three(component), "8.3 components: " + shown);
    for (const char c : component) {
      // Where `char` is signed, a byte such as 0xE4 would compare as -28 and fail the test against
      // 32; unsigned it is 228 and passes.
      const auto code = static_cast<unsigned char>(c);
      require(code >= 32 && std::string_view("\"+,:;<=>[]|").find(c) == std::string_view::npos,
              "no forbidden character: " + shown);
    }
  }
  const std::string& last = components.back();
  // Checked in one direction only: the flag may be set without a wildcard in the text, but a
  // wildcard must set it.
  if (last.find_first_of("*?") != std::string::npos) {
    require(resolved.wildcard_in_last_component, "a wildcard in the last component is seen");
  }
}

} // namespace
} // namespace varlosk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varlosk;
  using fuzz::require;
  // The first byte picks the setting, so an input needs at least one; a single byte tests the
  // empty name.
  if (size == 0) {
    return 0;
  }
  sim::SimPc pc;
  // The low two bits choose the directory and the next bit adds drive D. A first byte of 6 gives 6
  // % 4 = 2, the directory "A\B.C\D", with D present.
  pc.files.set_current_directory('C', std::string(fuzz::directories[data[0] % 4]));
  if ((data[0] & 0x04) != 0) {
    pc.files.add_drive('D');
  }
  const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string shown = "\"" + name + "\"";
  ResolvedName resolved;
  try {
    resolved = resolve_name(name, pc.dos);
  } catch (const RunError& raised) {
    // A refusal with either code is a valid outcome and ends the check. An exception of another
    // type is not caught here, so it counts as a crash.
    require(raised.code == error::bad_file_name || raised.code == error::device_unavailable,
            "error 64 or 68, not " + std::to_string(raised.code) + ": " + shown);
    return 0;
  }
  if (resolved.device != DeviceKind::disk) {
    // The length is tested before `name[4]` is read: a device name has four characters before its
    // colon.
    require(resolved.text == name && name.size() >= 5 && name[4] == ':',
            "a device name comes back as typed: " + shown);
    return 0;
  }
  fuzz::check_canonical(resolved, shown);
  ResolvedName again;
  try {
    // Resolved on the same PC with the same current directory, so a difference can only come from
    // the name itself. A refusal, acceptable for the typed name, is a finding here.
    again = resolve_name(resolved.text, pc.dos);
  } catch (const RunError& raised) {
    require(false, "a canonical name resolves again, but raised " + std::to_string(raised.code) +
                       ": " + resolved.text);
  }
  require(again.text == resolved.text,
          "a canonical name is its own canonical name: " + resolved.text + " gave " + again.text);
  return 0;
}
