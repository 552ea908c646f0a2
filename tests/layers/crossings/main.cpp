// Names its host: the wiring must not.
#include "platform/host_platform.h"
#include "platform/posix/host_dos.h"
