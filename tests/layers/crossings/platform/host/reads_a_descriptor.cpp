// The block under every host's files takes no host's header, nor a host's own code.
#include "platform/host/block_file.h"
#include "platform/posix/host_retry.h"
#include <unistd.h>
