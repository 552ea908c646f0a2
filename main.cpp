// Wires the host platform to the run-time and runs the main procedure.

#include "platform/posix/host_dos.h"
#include "platform/posix/terminal_screen.h"
#include "runtime/program.h"
#include "split/split_document.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  varlosk::posix::TerminalScreen screen;
  varlosk::posix::HostDos dos(std::vector<std::string>(argv + 1, argv + argc), screen);
  return varlosk::start_program(dos, screen, varlosk::split_document);
}
