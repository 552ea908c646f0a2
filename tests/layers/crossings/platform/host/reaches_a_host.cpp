// What the hosts share must build on every host, from the interfaces alone.
#include "platform/host/host_failure.h"
#include "platform/posix/host_file_io.h"
#include <unistd.h>
