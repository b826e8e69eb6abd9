// The PJL option table: one row per PJL setting the family knows, with the
// models it applies to, the output kinds and the skip flag. Writer numbers
// are row + 1.
#include "vqcmn/pjlheader.h"

// clang-format off
const PJLOPTIONROW PjlOptionTable[PJL_ROWS + 1] = {
    {1, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 0 STRINGCODESET
    {2, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 1 JOBNAME
    {3, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 2 USERNAME
    {4, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 3 ZTCOE
    {5, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 4 RESOLUTION
    {6, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 5 QTY or COPIES
    {7, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 6 PAPER
    {8, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 7 ORIENTATION
    {9, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 8 MEDIASOURCE
    {10, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 9 JOBOFFSET
    {11, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 10 OUTBIN
    {12, {2, 2, 2, 1, 2, 2, 2, 1}, 1, 0},  // 11 PERPAGESET (covers)
    {13, {1, 1, 1, 2, 1, 1, 1, 2}, 1, 0},  // 12 FRONTCOVERMODE
    {14, {1, 1, 1, 2, 1, 1, 1, 2}, 1, 0},  // 13 BACKCOVERMODE
    {15, {1, 1, 1, 2, 1, 1, 1, 2}, 1, 0},  // 14 FRONTCOVERTRAY
    {16, {1, 1, 1, 2, 1, 1, 1, 2}, 1, 0},  // 15 BACKCOVERTRAY
    {17, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 16 MEDIATYPE, OHPINTERLEAVE, OHPOPTRAY
    {18, {2, 2, 2, 1, 1, 2, 2, 1}, 1, 0},  // 17 OUTPUTMODE, NTO1
    {19, {2, 2, 2, 1, 2, 2, 2, 1}, 3, 0},  // 18 LOWDENSITY
    {20, {2, 2, 2, 1, 1, 1, 2, 1}, 1, 0},  // 19 TONERSAVE
    {21, {2, 2, 2, 1, 1, 1, 1, 1}, 3, 0},  // 20 SMOOTHING
    {22, {2, 2, 2, 1, 1, 2, 2, 1}, 1, 0},  // 21 PIFRONT, PIFRONTPAGES, PIBACK, PIBACKPAGES
    {23, {2, 2, 2, 1, 1, 1, 2, 1}, 1, 0},  // 22 IMAGESHIFT
    {24, {2, 2, 2, 1, 1, 1, 2, 1}, 1, 0},  // 23 IMAGESHIFTINFO
    {25, {2, 2, 2, 1, 1, 2, 2, 1}, 1, 0},  // 24 PRINTPOSITION
    {26, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 25 MEDIAWEIGHT
    {27, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 26 MEDIACOLOR
    {28, {2, 2, 2, 1, 2, 2, 2, 1}, 1, 0},  // 27 MEDIAPREPUNCHED
    {29, {2, 1, 1, 2, 2, 2, 2, 2}, 1, 0},  // 28 MEDIAPREPRINTED
    {30, {1, 1, 1, 2, 1, 1, 2, 2}, 1, 0},  // 29 PCFAXMODE, PCFAXPAS, PCFAXDLY (OFF)
    {31, {1, 1, 1, 2, 1, 1, 2, 2}, 2, 0},  // 30 PCFAXMODE
    {32, {1, 1, 1, 2, 1, 1, 2, 2}, 2, 0},  // 31 PCFAXPAS
    {33, {1, 1, 1, 2, 1, 1, 2, 2}, 2, 0},  // 32 PCFAXDLY, PCFAXTIM, PCFAXSA, PCFAXSID
    {34, {1, 1, 1, 2, 1, 1, 2, 2}, 2, 0},  // 33 PCFAXNUM
    {35, {2, 2, 2, 1, 2, 2, 2, 1}, 3, 0},  // 34 DATESTAMP
    {36, {2, 2, 2, 1, 2, 2, 2, 1}, 3, 0},  // 35 PAGESTAMP
    {37, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 36 NUMBERING or WATERMARKNUMBER
    {38, {2, 1, 1, 2, 2, 2, 2, 2}, 1, 0},  // 37 JIMONMODE and its group
    {39, {2, 2, 2, 2, 2, 2, 2, 2}, 1, 0},  // 38 WAIT
    {40, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 39 HOLD and its group
    {41, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 40 BOXHOLDTYPE, ZTUSERNAME, ZTUSERKEY
    {42, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 41 BINDING
    {43, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 42 DUPLEX
    {44, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 43 LAYOUT
    {45, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 44 FINISH
    {46, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 45 PUNCH
    {47, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 46 PUNCHNUM
    {48, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 47 FOLDING
    {49, {1, 2, 1, 2, 2, 2, 2, 2}, 1, 0},  // 48 CENTERERASE
    {50, {2, 2, 2, 1, 2, 2, 2, 1}, 1, 0},  // 49 TRIM
    {51, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 50 FEEDDIRECTION
    {52, {2, 2, 2, 1, 2, 2, 2, 1}, 1, 0},  // 51 REPRINTABLE
    {53, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 52 INFONIN1
    {54, {1, 1, 1, 1, 1, 1, 2, 1}, 1, 0},  // 53 CHAPTERMODE, CHAPTER
    {55, {2, 2, 2, 1, 1, 2, 2, 1}, 1, 0},  // 54 TANDEM
    {56, {1, 1, 1, 1, 1, 1, 1, 1}, 1, 0},  // 55 PERPAGESET (page program)
    {57, {2, 2, 2, 1, 1, 2, 2, 1}, 1, 0},  // 56 PAGELOOP
    {58, {2, 2, 2, 1, 1, 2, 2, 1}, 1, 0},  // 57 PILEMODE
    {59, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 58 ZTSECTIONNAME
    {60, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 59 ZTSECTIONKEY
    {61, {1, 1, 2, 2, 2, 2, 2, 2}, 1, 0},  // 60 GLOSSYMODE
    {62, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 0},  // 61 EXPOSURE
    {63, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 0},  // 62 MLT2COLOR, MLT2COLORCOLOR
    {64, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 63 QUALITYADJUSTMODE
    {65, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 64 COGRP
    {66, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 65 SSGRP
    {67, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 66 COLORMATCHING
    {68, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 67 COLORMATCHING1
    {69, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 68 COLORMATCHING2
    {70, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 69 BRIGHTNESS
    {71, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 70 BRIGHTNESS1
    {72, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 71 BRIGHTNESS2
    {73, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 72 CONTRAST
    {74, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 73 CONTRAST1
    {75, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 74 CONTRAST2
    {76, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 75 CHROMA
    {77, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 76 CHROMA1
    {78, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 77 CHROMA2
    {79, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 78 ADJUSTCYAN
    {80, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 79 ADJUSTCYAN1
    {81, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 80 ADJUSTCYAN2
    {82, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 81 ADJUSTMAGENTA
    {83, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 82 ADJUSTMAGENTA1
    {84, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 83 ADJUSTMAGENTA2
    {85, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 84 ADJUSTYELLOW
    {86, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 85 ADJUSTYELLOW1
    {87, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 86 ADJUSTYELLOW2
    {88, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 87 ADJUSTBLACK
    {89, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 88 ADJUSTBLACK1
    {90, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 89 ADJUSTBLACK2
    {91, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 90 NEUGRAY
    {92, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 91 NEUGRAY1
    {93, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 92 NEUGRAY2
    {94, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 93 SCREEN
    {95, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 94 SCREEN1
    {96, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 95 SCREEN2
    {97, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 96 SMOOTHING (colour)
    {98, {1, 1, 1, 2, 2, 2, 2, 2}, 1, 1},  // 97 SMOOTHING2
    {99, {2, 2, 2, 1, 2, 2, 2, 2}, 1, 0},  // 98 TABIMAGESHIFT, TABIMAGESHIFTINFO
    {100, {2, 2, 2, 1, 2, 2, 2, 2}, 1, 0},  // 99 PERFECTBINDMODE and its group
    {101, {1, 1, 1, 1, 1, 1, 1, 1}, 3, 0},  // 100 DRIVERJOBID
    {0, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
};
// clang-format on
