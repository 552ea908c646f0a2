// Runs a screen script (screen_script.h) on the terminal of standard output:
//   screen_driver SCRIPT REPORT
// The report file receives "console 0|1" and then each line the script reports, each
// written out at once, so that a test can follow the run. "restore" is the screen's
// restore(); "terminate" ends the driver by SIGTERM under the program's own signal
// handling, as a second SIGTERM ends a run that is finishing.

#include "platform/posix/host_signals.h"
#include "platform/posix/terminal_screen.h"
#include "support/screen_script.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: screen_driver SCRIPT REPORT\n";
    return 2;
  }
  std::ifstream script_file(argv[1], std::ios::binary);
  std::ostringstream script;
  script << script_file.rdbuf();
  std::ofstream report(argv[2], std::ios::binary | std::ios::trunc);
  if (!script_file || !report) {
    std::cerr << "screen_driver: cannot open the script or the report\n";
    return 2;
  }
  const auto report_line = [&report](const std::string& line) {
    report << line << '\n' << std::flush;
  };
  try {
    const auto commands = varlosk::testing::parse_screen_script(script.str());
    varlosk::posix::TerminalScreen screen;
    report_line(std::string("console ") + (screen.is_console() ? "1" : "0"));
    varlosk::testing::ScriptRunner runner;
    runner.report = report_line;
    runner.restore = [&screen] { screen.restore(); };
    // The first SIGTERM is kept for the run to finish; the second makes the program's own
    // handler put the terminal back at once, then the signal ends the driver.
    runner.terminate = [] {
      varlosk::posix::HostSignals signals;
      signals.take_over();
      std::raise(SIGTERM);
      // Past the quarter of a second in which a signal counts as the first sent again.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::raise(SIGTERM);
    };
    varlosk::testing::run_screen_script(screen, commands, runner);
  } catch (const std::exception& failure) {
    std::cerr << "screen_driver: " << failure.what() << '\n';
    return 2;
  }
  return 0;
}
