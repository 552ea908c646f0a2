#pragma once

// From a canonical name on drive C: to the host path it designates.

#include <cstdint>
#include <string>
#include <string_view>

namespace varlosk::posix {

enum class LastComponent : std::uint8_t { must_exist, may_be_created };
// Which existing entry the last component takes besides the one named exactly like it: for
// input, the one whose DOS form it is; for output, only one whose name equals it up to
// case, so that a file that merely shares its DOS form is never written.
enum class LastEntry : std::uint8_t { by_dos_form, by_name_up_to_case };

struct HostLookup {
  enum class Outcome : std::uint8_t {
    found,          // `path` exists
    missing,        // the last component does not exist; `path` is where it would be created
    path_not_found, // another drive, or a directory on the way that is missing or no directory
    failed,         // the host refused a look-up with `error_number`
  };
  Outcome outcome = Outcome::path_not_found;
  std::string path;
  int error_number = 0;
};

// `canonical_name` is "C:" followed by components after "\" or "/" separators. It starts
// from the longest of the working directory and its ancestors that it names by DOS forms;
// each further component is the host entry of exactly its name, or else the first entry,
// in byte order of host names, whose DOS form it is (the last component: as `entry` says).
// A name that ends in a separator names a directory.
HostLookup look_up_host_path(std::string_view canonical_name, LastComponent last,
                             LastEntry entry = LastEntry::by_dos_form);

} // namespace varlosk::posix
