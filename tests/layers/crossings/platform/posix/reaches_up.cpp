// A host serves the run-time; it never includes it, nor the other host.
#include "platform/windows/host_names.h"
#include "runtime/console.h"
#include <termios.h>
