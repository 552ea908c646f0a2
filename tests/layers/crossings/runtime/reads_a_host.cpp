// Reaches into a host and takes a POSIX header.
#include "platform/dos.h"
#include "platform/posix/host_retry.h"
#include <string>
#include <unistd.h>
