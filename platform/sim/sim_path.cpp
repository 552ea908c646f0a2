#include "platform/sim/sim_path.h"

#include "platform/dos_names.h"

namespace varlosk::sim::dos_path {

char upper(char character) {
  return dos_upper(character);
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& character : result) {
    character = upper(character);
  }
  return result;
}

bool is_separator(char character) {
  return character == '\\' || character == '/';
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> result(1);
  for (const char character : path) {
    if (is_separator(character)) {
      result.emplace_back();
    } else {
      result.back().push_back(character);
    }
  }
  return result;
}

std::string_view name_part(std::string_view component) {
  return component.substr(0, component.find('.'));
}

bool has_wildcard(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

} // namespace varlosk::sim::dos_path
