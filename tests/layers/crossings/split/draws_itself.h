// The main procedure draws on the screen itself instead of through the run-time.
#include "platform/screen.h"
#include "runtime/program.h"
