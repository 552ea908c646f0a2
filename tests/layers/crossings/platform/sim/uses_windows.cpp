// The simulated PC must build on every host.
#include "platform/sim/sim_pc.h"
#include <windows.h>
