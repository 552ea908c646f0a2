// Wires the host platform to the run-time and runs the main procedure.

#include "platform/host_platform.h"
#include "runtime/program.h"
#include "split/split_document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const std::optional<int> status = varlosk::answer_help_or_version(arguments)) {
    return *status;
  }
  varlosk::HostPlatform host(std::move(arguments));
  const std::uint16_t segment =
      host.code_segment(reinterpret_cast<std::uintptr_t>(&varlosk::split_document));
  return varlosk::start_program(host.dos(), host.screen(), varlosk::split_module_name,
                                varlosk::split_document, segment);
}
