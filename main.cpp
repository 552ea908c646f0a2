// Wires the host platform to the run-time and runs the main procedure.

#include "platform/host_platform.h"
#include "runtime/program.h"
#include "split/split_document.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  if (!varlosk::heap_can_start_a_run()) {
    return varlosk::error::out_of_memory;
  }
  try {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const std::optional<int> status = varlosk::answer_help_or_version(arguments)) {
      return *status;
    }
    varlosk::HostPlatform host(std::move(arguments));
    const std::uint16_t segment =
        host.code_segment(reinterpret_cast<std::uintptr_t>(&varlosk::split_document));
    return varlosk::start_program(host.dos(), host.screen(), varlosk::split_module_name,
                                  varlosk::split_document, segment);
  } catch (const std::bad_alloc&) {
    // Before the run has started or after it has finished: nothing to close or put back.
    return varlosk::error::out_of_memory;
  }
}
