// Wires the host platform to the run-time and runs the main procedure.

#include "platform/host_platform.h"
#include "runtime/program.h"
#include "split/split_document.h"

#include <new>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (!varlosk::heap_can_start_a_run()) {
    return varlosk::error::out_of_memory;
  }
  try {
    varlosk::HostPlatform host(std::vector<std::string>(argv + 1, argv + argc));
    return varlosk::start_program(host.dos(), host.screen(), varlosk::split_module_name,
                                  varlosk::split_document);
  } catch (const std::bad_alloc&) {
    // Before the run has started or after it has finished: nothing to close or put back.
    return varlosk::error::out_of_memory;
  }
}
