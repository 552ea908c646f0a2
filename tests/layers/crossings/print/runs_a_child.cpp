// Only print/posix/ takes POSIX headers.
#include "print/page_layout.h"
#include <unistd.h>
