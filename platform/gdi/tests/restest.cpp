// A shared object with a resource table in its ".rxres" section, for the
// EngFindResource tests: one resource of type 259, id 1, "HELLO".
#include "rx/rxres.h"

extern "C" {
alignas(8) RX_RESOURCE_SECTION const unsigned char rx_test_resources[40] = {
    'R', 'X', 'R', 'E', 'S', '0', '1', 0,   // magic
    1,   0,   0,   0,                       // one entry
    40,  0,   0,   0,                       // table size
    3,   1,   0,   0,                       // type 259
    1,   0,   0,   0,                       // id 1
    32,  0,   0,   0,                       // offset
    5,   0,   0,   0,                       // size
    'H', 'E', 'L', 'L', 'O', 0,   0,   0,
};
}
