// A host whose before_close hook is misspelt: it must not compile, and the error must name
// the hook (tests/layers/host_contract_test.sh).

#define VARLOSK_MISSPELT_HOOK
#include "platform/fake_host.h"

varlosk::fake::NoScreen screen;
varlosk::fake::FakeHost host(screen);
