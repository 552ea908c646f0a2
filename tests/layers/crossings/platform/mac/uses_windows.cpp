// A host folder that no room names.

#include <windows.h>
