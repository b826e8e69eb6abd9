// The local MIB of the agent side. It holds no objects yet: every name is
// unknown, so an agent session answers GetRequest and SetRequest with
// noSuchName.
#include "osnmp.h"

namespace {
constexpr int kNoSuchName = 2;
}

void OSnmpMibStart() {}

void OSnmpMibRelease() {}

int OSnmpResolveVarbinds(SNMPVARBINDLIST* answer, const SNMPVARBINDLIST* request, int /*next*/) {
    if (answer) OSnmpFreeVarbinds(answer);
    return request && request->count > 0 ? kNoSuchName : 0;
}

int OSnmpReadValues(SNMPVARBINDLIST* /*answer*/) { return 0; }
