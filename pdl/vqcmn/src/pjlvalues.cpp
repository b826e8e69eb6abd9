// Value-name tables of the PJL writers and the page setup.
#include "vqcmn/pjlvalues.h"

// Translates numeric setting codes into the words the PJL writers put on their lines. The
// functions keep no state and return pointers to constant strings, which callers must not free.
// They differ on unknown codes: some give a default word, the media type gives an empty string,
// and the cover tray gives null so that its caller can report an error.
const MEDIASOURCEENTRY g_MediaSourceTable[MEDIASOURCE_ENTRIES] = {
    {7, "AUTO", 7, 1},          {1, "TRAY1", 251, 3},         {2, "TRAY2", 252, 4},
    {258, "TRAY3", 253, 5},     {259, "TRAY4", 254, 7},       {260, "TRAY5", 255, 255},
    {261, "TRAY6", 256, 256},   {4, "MANUALFEED", 2, 2},      {301, "PITRAY1", 261, 260},
    {302, "PITRAY2", 262, 261}, {270, "TRAY3", 253, 5},
};

// The first matching row wins. Codes 258 and 270 both give TRAY3, while a code missing from the
// table gives AUTO, just as code 7 does.
const char* pszMediaSourceName(SHORT sCode) {
    for (const MEDIASOURCEENTRY& e : g_MediaSourceTable)
        if (e.sCode == sCode) return e.pszName;
    return "AUTO";
}

const char* pszMediaTypeName(int iCode) {
    static const char* const kExclusive[] = {"EXCLUSIVEA", "EXCLUSIVEB", "EXCLUSIVEC", "EXCLUSIVED", "EXCLUSIVEE",
                                             "EXCLUSIVEF", "EXCLUSIVEG", "EXCLUSIVEH", "EXCLUSIVEI", "EXCLUSIVEJ",
                                             "EXCLUSIVEK", "EXCLUSIVEL", "EXCLUSIVEM"};
    switch (iCode) {
        case 0: return "NOSET";
        // These codes share one type word; the weight and colour functions tell several of them
        // apart. Code 31 is PAPER with weight THICK2, and code 7 is PAPER with colour OTHER.
        case 1:
        case 7:
        case 30: case 31: case 32:
        case 35: case 36: case 37:
        case 44: case 45: case 46: case 47: return "PAPER";
        case 2: return "TRANSPARENCY";
        case 3: return "SECONDMASTER";
        case 4: return "LABELS";
        case 5: return "POSTCARD";
        case 6: return "TAB";
        case 8: return "ENVELOPE";
        case 9: return "LETTERHEAD";
        case 10: return "BOOK";
        case 11: return "ROUGH";
        case 12:
        case 127: return "INTERLEAVED";
        case 26: return "COATED";
        case 27: return "COATED2";
        case 40: return "SINGLESIDEDONLY";
        case 41: return "SINGLESIDEDONLY1";
        case 50: return "RECYCLED";
        case 51: return "RECYCLED2";
        case 54: return "BOND";
        case 55: return "BOND2";
        case 58: return "SPECIAL";
        case 59: return "SPECIAL2";
        case 62: return "CUSTOM";
        case 63: return "CUSTOM2";
        case 64: return "CUSTOM3";
        default: break;
    }
    // The range must match the array's thirteen names: 113 gives index 2, EXCLUSIVEC, and 123
    // gives index 12, the last.
    if (iCode >= 111 && iCode <= 123) return kExclusive[iCode - 111];
    return "";
}

// Takes the same code as pszMediaTypeName, so a type without a weight of its own, such as 2, reads
// NORMAL.
const char* pszMediaWeightName(int iCode) {
    switch (iCode) {
        case 30:
        case 45: return "THICK";
        case 31:
        case 46: return "THICK2";
        case 32:
        case 47: return "THICK3";
        case 35: return "THIN";
        case 36: return "THIN2";
        case 37: return "THIN3";
        default: return "NORMAL";
    }
}

const char* pszMediaColorName(int iCode) { return iCode == 7 ? "OTHER" : "NONE"; }

const char* pszCoverTrayName(SHORT sTray) {
    switch (sTray) {
        case 1: return "TRAY1";
        case 2: return "TRAY2";
        case 4: return "MANUALFEED";
        case 258:
        case 270: return "TRAY3";
        case 259: return "TRAY4";
        // The cover writers turn null into an error comment instead of a tray line.
        default: return nullptr;
    }
}

const char* pszStaplePosition(int iBinding, int iStaple) {
    // Two-point stapling is tested first because it ignores the binding edge. With binding 4 the
    // staple code picks the corner: 3 gives RIGHT1POINT, other values LEFT1POINT.
    if (iStaple == 4) return "ANY2POINT";
    if (iBinding == 3) return "RIGHT1POINT";
    if (iBinding == 4) return iStaple == 3 ? "RIGHT1POINT" : "LEFT1POINT";
    return "LEFT1POINT";
}

const char* pszPunchCount(int iHoles) {
    if (iHoles == 3) return "3";
    if (iHoles == 4) return "4";
    // A count other than 3 or 4, zero included, is written as 2.
    return "2";
}
