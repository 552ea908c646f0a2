// A room's subfolder, which the room does not cover.

#include "platform/posix/host_dos.h"
