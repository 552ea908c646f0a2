#pragma once

// From a canonical name on drive C: to the host path it designates.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A file that its canonical name reaches whatever else shares its DOS forms: the DOS forms
// of the components of its path from the root down, and its host path.
struct NamedFile {
  std::vector<std::string> dos_components;
  std::string host_path;
};

// `canonical_name` is "C:" followed by components after "\" or "/" separators. When they
// are the DOS components of `named_file` and `entry` is by DOS form, it is that file.
// Otherwise the look-up starts from the longest of the working directory and its ancestors
// that the name names by DOS forms; each further component is the host entry of exactly
// its name, or else the first entry, in byte order of host names, whose DOS form it is
// (the last component: as `entry` says). A name that ends in a separator names a directory.
HostLookup look_up_host_path(std::string_view canonical_name, LastComponent last,
                             LastEntry entry = LastEntry::by_dos_form,
                             const NamedFile* named_file = nullptr);

} // namespace varlosk::posix
