#pragma once

// The process around a run. Made first: a closed standard input, output or error is opened
// on /dev/null, so that no file of the run takes its descriptor (the document read as
// standard input, a report written into ODD.TXT). Gone last, after everything else is put
// back: a run ended from outside ends the program by that signal.

namespace varlosk::posix {

class HostProcess {
public:
  HostProcess();
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
};

} // namespace varlosk::posix
