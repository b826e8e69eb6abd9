// Fuzz target of the driver DEVMODE: arbitrary bytes as a whole DEVMODE
// (shorter inputs padded with zeros, longer ones cut), as edits of a valid
// default DEVMODE, and as an application's DEVMODE of any size merged into
// the driver's. Whatever comes in, validation leaves a DEVMODE that is the
// driver's own, with paper sizes above 0, a positive resolution and every
// settled value within its range; validating it again keeps it so.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "settings/devmode.h"
#include "settings/optiondb.h"
#include "settings/strcache.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckValidated(const DRVDEVMODE& dm) {
    Check(bIsValidDevmode(&dm) != FALSE);
    Check(dm.dm.dmPaperWidth > 0 && dm.dm.dmPaperLength > 0);
    Check(dm.priv.env.sOutputPaperWidth > 0 && dm.priv.env.sOutputPaperLength > 0);
    Check(dm.dm.dmPrintQuality > 0 && dm.dm.dmYResolution == dm.dm.dmPrintQuality);
    Check(dm.dm.dmCopies >= 1 && dm.dm.dmCopies <= 999);
    Check(dm.dm.dmDuplex >= 1 && dm.dm.dmDuplex <= 3);
    Check(dm.priv.Zoom >= 25 && dm.priv.Zoom <= 400);
    Check(dm.priv.env.lpOutput == 1 || dm.priv.env.lpOutput == 2);
    Check(dm.priv.env.bBindPosition == wGetBindPosition(&dm));
    Check(std::memcmp(&dm.priv.dmPublic, &dm.dm, sizeof(DEVMODEW)) == 0);
}

void ValidateTwice(OPTIONDB* pdb, DRVDEVMODE* pdm) {
    Check(bValidateDevmode(pdb, pdm, nullptr) != FALSE);
    CheckValidated(*pdm);
    Check(bValidateDevmode(pdb, pdm, nullptr) != FALSE);
    CheckValidated(*pdm);
}

struct State {
    OPTIONDB* db[2];
    DRVDEVMODE defaults[2];
    State() {
        // Held for the whole run, as a property-sheet session holds it, so
        // that the user paper lookups do not load the library each time.
        LoadResourceLibrary();
        const DWORD countries[2] = {1, 49};
        for (int i = 0; i < 2; ++i) {
            db[i] = pOpenOptionDB(countries[i]);
            bInitDefaultDevmode(db[i], &defaults[i], u"Fuzz", nullptr);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static State state;
    const int which = size > 0 ? (data[0] & 1) : 0;
    OPTIONDB* pdb = state.db[which];

    // 1. The bytes as a whole DEVMODE, validated in place.
    DRVDEVMODE whole;
    std::memset(&whole, 0, sizeof(whole));
    std::memcpy(&whole, data, size < sizeof(whole) ? size : sizeof(whole));
    ValidateTwice(pdb, &whole);

    // 2. Edits of a valid default: each three bytes set one byte at an offset.
    DRVDEVMODE edited = state.defaults[which];
    BYTE* pb = reinterpret_cast<BYTE*>(&edited);
    for (size_t i = 0; i + 3 <= size; i += 3) {
        size_t off = (static_cast<size_t>(data[i]) | (static_cast<size_t>(data[i + 1]) << 8)) % sizeof(edited);
        pb[off] = data[i + 2];
    }
    ValidateTwice(pdb, &edited);

    // 3. The bytes as an application's DEVMODE: the caller hands over
    // dmSize + dmDriverExtra bytes, which the buffer provides (zero-padded).
    size_t cb = size < sizeof(DEVMODEW) ? sizeof(DEVMODEW) : size;
    std::vector<uint8_t> caller(cb, 0);
    std::memcpy(caller.data(), data, size);
    const DEVMODEW* pIn = reinterpret_cast<const DEVMODEW*>(caller.data());
    size_t declared = static_cast<size_t>(pIn->dmSize) + pIn->dmDriverExtra;
    if (declared > caller.size()) {
        caller.resize(declared, 0);
        pIn = reinterpret_cast<const DEVMODEW*>(caller.data());
    }
    DRVDEVMODE merged = state.defaults[which];
    if (caller.size() >= sizeof(DRVDEVMODE) &&
        bIsSameDevmodeKind(&merged, reinterpret_cast<const DRVDEVMODE*>(caller.data()))) {
        Check(bMergeDevmode(pdb, pIn, &merged) != FALSE);
    } else {
        vMergePublicDevmode(pdb, pIn, &merged);
        // Even unchecked, the whole merge reads no more than the caller gave.
        DRVDEVMODE merged2 = state.defaults[which];
        Check(bMergeDevmode(pdb, pIn, &merged2) != FALSE);
        ValidateTwice(pdb, &merged2);
    }
    ValidateTwice(pdb, &merged);

    // 4. Binding position of any inputs.
    BINDINPUTS in;
    std::memset(&in, 0, sizeof(in));
    std::memcpy(&in, data, size < sizeof(in) ? size : sizeof(in));
    WORD w = wBindPositionOfInputs(&in);
    (void)wBindSideOfPosition(w);
    return 0;
}
