// The help table of every page and dialog: {control id, help context id}
// pairs handed whole to WinHelpW; where an id stands twice the first pair
// counts. Each page adds the rows of its controls.
#include "pages/pagepattern.h"

namespace rxpi {

const DWORD HELPIDTABLE[] = {
    // Setup page (100)
    105, 1, 106, 1, 107, 1, 108, 1,
    110, 2, 111, 2,
    113, 3, 114, 3,
    115, 4, 116, 4, 117, 4, 118, 4,
    119, 5, 120, 5,
    124, 8, 125, 8,
    130, 11, 131, 11,
    136, 13, 186, 13,
    155, 32, 179, 32,
    101, 14, 102, 14, 103, 14, 104, 14,
    138, 15, 139, 15,
    142, 17, 146, 17,
    143, 18, 147, 18,
    157, 30,
    171, 39, 172, 39,
    151, 903,
    163, 901, 164, 901, 165, 901, 166, 901, 167, 901, 168, 901,
    173, 44, 174, 44,
    175, 45, 176, 45,
    177, 47,
    182, 52,
    181, 60,
    170, 5000,
    // Controls the Setup page serves without holding them
    3210, 902,
    3381, 61, 3382, 61, 3383, 61,
    0, 0,
};

}  // namespace rxpi
