// The constant tables of the option database.
#include "settings/optiondb.h"

// Options with values, by feature; the rows of a feature stand together in
// the order that defines the option index. The comment names the setting
// that uses the feature.
const OPTIONITEM g_OptionItems[] = {
    {0, 21210, 8, 0, OPTDB_ROW_NONE},  // lpMediaSize
    {0, 21211, 9, 0, OPTDB_ROW_METRIC},
    {0, 21212, 11, 0, OPTDB_ROW_NONE},
    {0, 21213, 70, 0, OPTDB_ROW_NONE},
    {0, 21214, 12, 0, OPTDB_ROW_NONE},
    {0, 21215, 13, 0, OPTDB_ROW_NONE},
    {0, 21216, 88, 0, OPTDB_ROW_NONE},
    {0, 21377, 42, 0, OPTDB_ROW_NONE},
    {0, 21219, 3, 0, OPTDB_ROW_NONE},
    {0, 21381, 331, 0, OPTDB_ROW_NONE},
    {0, 21220, 5, 0, OPTDB_ROW_NONE},
    {0, 21217, 1, 0, OPTDB_ROW_LETTER},
    {0, 21341, 343, 0, OPTDB_ROW_NONE},
    {0, 21329, 14, 0, OPTDB_ROW_NONE},
    {0, 21333, 341, 0, OPTDB_ROW_NONE},
    {0, 21321, 7, 0, OPTDB_ROW_NONE},
    {0, 33015, 333, 0, OPTDB_ROW_NONE},
    {0, 21221, 6, 0, OPTDB_ROW_NONE},
    {0, 33019, 334, 0, OPTDB_ROW_NONE},
    {0, 21345, 320, 0, OPTDB_ROW_NONE},
    {0, 21237, 360, 0, OPTDB_ROW_NONE},
    {0, 21239, 361, 0, OPTDB_ROW_NONE},
    {0, 21349, 34, 0, OPTDB_ROW_NONE},
    {0, 21353, 28, 0, OPTDB_ROW_NONE},
    {0, 21357, 27, 0, OPTDB_ROW_NONE},
    {0, 21361, 37, 0, OPTDB_ROW_NONE},
    {0, 21365, 20, 0, OPTDB_ROW_NONE},
    {0, 33025, 43, 0, OPTDB_ROW_NONE},
    {0, 21550, 513, 0, OPTDB_ROW_NONE},
    {0, 21551, 514, 0, OPTDB_ROW_NONE},
    {0, 21552, 515, 0, OPTDB_ROW_NONE},
    {0, 21553, 516, 0, OPTDB_ROW_NONE},
    {0, 21554, 517, 0, OPTDB_ROW_NONE},
    {0, 21555, 518, 0, OPTDB_ROW_NONE},
    {0, 21556, 519, 0, OPTDB_ROW_NONE},
    {0, 21557, 520, 0, OPTDB_ROW_NONE},
    {0, 21558, 521, 0, OPTDB_ROW_NONE},
    {0, 21559, 256, 0, OPTDB_ROW_NONE},
    {0, 32521, 512, 0, OPTDB_ROW_NONE},
    {11, 21316, 257, 0, OPTDB_ROW_ALL},  // lpOutputPaper
    {11, 21210, 8, 0, OPTDB_ROW_NONE},
    {11, 21211, 9, 0, OPTDB_ROW_NONE},
    {11, 21212, 11, 0, OPTDB_ROW_NONE},
    {11, 21213, 70, 0, OPTDB_ROW_NONE},
    {11, 21214, 12, 0, OPTDB_ROW_NONE},
    {11, 21215, 13, 0, OPTDB_ROW_NONE},
    {11, 21216, 88, 0, OPTDB_ROW_NONE},
    {11, 21377, 42, 0, OPTDB_ROW_NONE},
    {11, 21219, 3, 0, OPTDB_ROW_NONE},
    {11, 21381, 331, 0, OPTDB_ROW_NONE},
    {11, 21220, 5, 0, OPTDB_ROW_NONE},
    {11, 21217, 1, 0, OPTDB_ROW_NONE},
    {11, 21341, 343, 0, OPTDB_ROW_NONE},
    {11, 21329, 14, 0, OPTDB_ROW_NONE},
    {11, 21333, 341, 0, OPTDB_ROW_NONE},
    {11, 21321, 7, 0, OPTDB_ROW_NONE},
    {11, 33015, 333, 0, OPTDB_ROW_NONE},
    {11, 21221, 6, 0, OPTDB_ROW_NONE},
    {11, 33019, 334, 0, OPTDB_ROW_NONE},
    {11, 21345, 320, 0, OPTDB_ROW_NONE},
    {11, 21237, 360, 0, OPTDB_ROW_NONE},
    {11, 21239, 361, 0, OPTDB_ROW_NONE},
    {11, 21349, 34, 0, OPTDB_ROW_NONE},
    {11, 21353, 28, 0, OPTDB_ROW_NONE},
    {11, 21357, 27, 0, OPTDB_ROW_NONE},
    {11, 21361, 37, 0, OPTDB_ROW_NONE},
    {11, 21365, 20, 0, OPTDB_ROW_NONE},
    {11, 33025, 43, 0, OPTDB_ROW_NONE},
    {11, 21550, 513, 0, OPTDB_ROW_NONE},
    {11, 21551, 514, 0, OPTDB_ROW_NONE},
    {11, 21552, 515, 0, OPTDB_ROW_NONE},
    {11, 21553, 516, 0, OPTDB_ROW_NONE},
    {11, 21554, 517, 0, OPTDB_ROW_NONE},
    {11, 21555, 518, 0, OPTDB_ROW_NONE},
    {11, 21556, 519, 0, OPTDB_ROW_NONE},
    {11, 21557, 520, 0, OPTDB_ROW_NONE},
    {11, 21558, 521, 0, OPTDB_ROW_NONE},
    {11, 21559, 256, 0, OPTDB_ROW_NONE},
    {11, 32521, 512, 0, OPTDB_ROW_NONE},
    {27, 21530, 7, 0, OPTDB_ROW_ALL},  // lpMediaSource
    {27, 21531, 1, 0, OPTDB_ROW_NONE},
    {27, 21532, 2, 0, OPTDB_ROW_NONE},
    {27, 21533, 258, 0, OPTDB_ROW_NONE},
    {27, 21534, 259, 0, OPTDB_ROW_NONE},
    {27, 21541, 270, 0, OPTDB_ROW_NONE},
    {27, 21537, 4, 0, OPTDB_ROW_NONE},
    {28, 21633, 1, 0, OPTDB_ROW_ALL},  // lpOutputTray
    {28, 21645, 2, 0, OPTDB_ROW_NONE},
    {28, 21646, 3, 0, OPTDB_ROW_NONE},
    {28, 21647, 4, 0, OPTDB_ROW_NONE},
    {28, 21648, 5, 0, OPTDB_ROW_NONE},
    {12, 21421, 8, 0, OPTDB_ROW_ALL},  // lpLayout
    {12, 21422, 10, 0, OPTDB_ROW_NONE},
    {12, 21423, 5, 0, OPTDB_ROW_NONE},
    {12, 21424, 6, 0, OPTDB_ROW_NONE},
    {12, 21425, 7, 0, OPTDB_ROW_NONE},
    {12, 21205, 20, 0, OPTDB_ROW_NONE},
    {31, 21427, 1, 0, OPTDB_ROW_ALL},  // lpOrder
    {31, 21428, 2, 0, OPTDB_ROW_NONE},
    {31, 21429, 1, 0, OPTDB_ROW_NONE},
    {31, 21430, 2, 0, OPTDB_ROW_NONE},
    {31, 21431, 3, 0, OPTDB_ROW_NONE},
    {31, 21432, 4, 0, OPTDB_ROW_NONE},
    {31, 21433, 5, 0, OPTDB_ROW_NONE},
    {31, 21434, 6, 0, OPTDB_ROW_NONE},
    {33, 0, 0, 0, OPTDB_ROW_ALL},  // lpBorder
    {33, 0, 1, 0, OPTDB_ROW_NONE},
    {33, 0, 2, 0, OPTDB_ROW_NONE},
    {34, 21446, 1, 0, OPTDB_ROW_ALL},  // lpStaple
    {34, 21441, 2, 0, OPTDB_ROW_NONE},
    {34, 21447, 4, 0, OPTDB_ROW_NONE},
    {39, 21400, 1, 0, OPTDB_ROW_ALL},  // lpMediaType
    {39, 21405, 30, 0, OPTDB_ROW_NONE},
    {39, 21401, 2, 0, OPTDB_ROW_NONE},
    {39, 21406, 35, 0, OPTDB_ROW_NONE},
    {39, 21914, 8, 0, OPTDB_ROW_NONE},
    {47, 0, 1, 0, OPTDB_ROW_ALL},  // lpOverlay
    {47, 0, 2, 0, OPTDB_ROW_NONE},
    {47, 0, 3, 0, OPTDB_ROW_NONE},
    {57, 20533, 1, 0, OPTDB_ROW_ALL},  // lpSmoothing
    {57, 21939, 2, 0, OPTDB_ROW_NONE},
    {60, 20874, 1, 0, OPTDB_ROW_ALL},  // lpSourceUnit
    {60, 33005, 2, 0, OPTDB_ROW_NONE},
    {60, 33006, 3, 0, OPTDB_ROW_NONE},
    {60, 33007, 4, 0, OPTDB_ROW_NONE},
    {61, 20874, 1, 0, OPTDB_ROW_ALL},  // lpOutputUnit
    {61, 20877, 2, 0, OPTDB_ROW_NONE},
    {63, 20874, 1, 0, OPTDB_ROW_ALL},  // lpFAXUnit
    {63, 20877, 2, 0, OPTDB_ROW_NONE},
    {317, 20874, 1, 0, OPTDB_ROW_ALL},  // lpMailBinKit
    {317, 20877, 2, 0, OPTDB_ROW_NONE},
    {180, 20874, 1, 0, OPTDB_ROW_ALL},  // lpPunchKit
    {180, 20877, 2, 0, OPTDB_ROW_NONE},
    {214, 20874, 1, 0, OPTDB_ROW_ALL},  // lpSaddleUnit
    {214, 20877, 2, 0, OPTDB_ROW_NONE},
    {148, 20874, 1, 0, OPTDB_ROW_ALL},  // lpCopierHardDisk
    {148, 20877, 2, 0, OPTDB_ROW_NONE},
    {205, 20874, 1, 0, OPTDB_ROW_NONE},  // lpAutoDuplexUnit
    {205, 20877, 2, 0, OPTDB_ROW_ALL},
    {67, 32570, 200, 0, OPTDB_ROW_ALL},  // lpQuality
    {67, 32571, 400, 0, OPTDB_ROW_NONE},
    {67, 32572, 600, 0, OPTDB_ROW_NONE},
    {5, 20531, 600, 0, OPTDB_ROW_ALL},  // lpResolution
    {55, 0, 2, 0, OPTDB_ROW_NONE},  // lpDither
    {55, 0, 3, 0, OPTDB_ROW_ALL},
    {55, 0, 4, 0, OPTDB_ROW_NONE},
    {58, 0, 0, 0, OPTDB_ROW_NONE},  // lpPDLType
    {58, 0, 1, 0, OPTDB_ROW_NONE},
    {58, 0, 2, 0, OPTDB_ROW_NONE},
    {58, 0, 3, 0, OPTDB_ROW_NONE},
    {58, 0, 4, 0, OPTDB_ROW_ALL},
    {406, 21200, 1, 0, OPTDB_ROW_NONE},  // lpHalftoneType
    {406, 21200, 2, 0, OPTDB_ROW_ALL},
    {404, 20603, 2, 0, OPTDB_ROW_ALL},  // lpDLFontFormat
    {404, 20602, 1, 0, OPTDB_ROW_NONE},
    {132, 21472, 2, 0, OPTDB_ROW_ALL},  // lpPunchHoles
    {132, 21473, 3, 0, OPTDB_ROW_NONE},
    {132, 21474, 4, 0, OPTDB_ROW_NONE},
    {133, 21436, 0, 0, OPTDB_ROW_ALL},  // lpBorder2
    {133, 21437, 1, 0, OPTDB_ROW_NONE},
    {133, 21438, 2, 0, OPTDB_ROW_NONE},
    {186, 21205, 3, 0, OPTDB_ROW_NONE},  // lpBooklet2
    {134, 21476, 1, 0, OPTDB_ROW_ALL},  // lpPunch
    {134, 21477, 2, 0, OPTDB_ROW_NONE},
    {134, 21475, 3, 0, OPTDB_ROW_NONE},
    {136, 28587, 1, 0, OPTDB_ROW_ALL},  // lpInterSheetList
    {136, 28588, 2, 0, OPTDB_ROW_NONE},
    {136, 28589, 3, 0, OPTDB_ROW_NONE},
    {136, 28590, 4, 0, OPTDB_ROW_NONE},
    {136, 28591, 5, 0, OPTDB_ROW_NONE},
    {136, 28592, 6, 0, OPTDB_ROW_NONE},
    {136, 28593, 7, 0, OPTDB_ROW_NONE},
    {136, 28594, 8, 0, OPTDB_ROW_NONE},
    {136, 28595, 9, 0, OPTDB_ROW_NONE},
    {136, 28596, 10, 0, OPTDB_ROW_NONE},
    {137, 20122, 0, 0, OPTDB_ROW_ALL},  // lpInterSheetListPRNType
    {137, 20123, 2, 0, OPTDB_ROW_NONE},
    {137, 20124, 3, 0, OPTDB_ROW_NONE},
    {139, 21540, 4096, 0, OPTDB_ROW_ALL},  // lpInterSheetListTray
    {139, 21531, 1, 0, OPTDB_ROW_NONE},
    {139, 21532, 2, 0, OPTDB_ROW_NONE},
    {139, 21533, 258, 0, OPTDB_ROW_NONE},
    {139, 21534, 259, 0, OPTDB_ROW_NONE},
    {139, 21541, 270, 0, OPTDB_ROW_NONE},
    {139, 21537, 4, 0, OPTDB_ROW_NONE},
    {305, 21540, 100, 0, OPTDB_ROW_ALL},  // lpInterSheetListMediaType
    {305, 21400, 1, 0, OPTDB_ROW_NONE},
    {305, 21405, 30, 0, OPTDB_ROW_NONE},
    {305, 21401, 2, 0, OPTDB_ROW_NONE},
    {305, 21406, 35, 0, OPTDB_ROW_NONE},
    {305, 21914, 8, 0, OPTDB_ROW_NONE},
    {140, 21531, 1, 0, OPTDB_ROW_NONE},  // lpCoverSource, lpFrontCoverTray, lpBackCoverTray
    {140, 21532, 2, 0, OPTDB_ROW_NONE},
    {140, 21533, 258, 0, OPTDB_ROW_NONE},
    {140, 21534, 259, 0, OPTDB_ROW_NONE},
    {140, 21541, 270, 0, OPTDB_ROW_NONE},
    {140, 21537, 4, 0, OPTDB_ROW_NONE},
    {151, 21531, 1, 0, OPTDB_ROW_NONE},  // lpOIPaperTray
    {151, 21532, 2, 0, OPTDB_ROW_NONE},
    {151, 21533, 258, 0, OPTDB_ROW_NONE},
    {151, 21534, 259, 0, OPTDB_ROW_NONE},
    {151, 21541, 270, 0, OPTDB_ROW_NONE},
    {149, 0, 0, 0, OPTDB_ROW_ALL},  // lpEngine
    {189, 20019, 1, 0, OPTDB_ROW_ALL},  // lpOutputMethod
    {189, 20025, 2, 0, OPTDB_ROW_NONE},
    {189, 20020, 3, 0, OPTDB_ROW_NONE},
    {189, 20021, 4, 0, OPTDB_ROW_NONE},
    {189, 20024, 7, 0, OPTDB_ROW_NONE},
    {152, 32620, 1, 0, OPTDB_ROW_ALL},  // lpUDPaperType
    {152, 32621, 2, 0, OPTDB_ROW_NONE},
    {152, 32622, 3, 0, OPTDB_ROW_NONE},
    {152, 32623, 4, 0, OPTDB_ROW_NONE},
    {152, 32624, 5, 0, OPTDB_ROW_NONE},
    {152, 32625, 6, 0, OPTDB_ROW_NONE},
    {152, 32626, 7, 0, OPTDB_ROW_NONE},
    {152, 32627, 8, 0, OPTDB_ROW_NONE},
    {152, 32628, 9, 0, OPTDB_ROW_NONE},
    {152, 32629, 10, 0, OPTDB_ROW_NONE},
    {153, 32620, 1, 0, OPTDB_ROW_ALL},  // lpUDMediaType
    {153, 32621, 2, 0, OPTDB_ROW_NONE},
    {153, 32622, 3, 0, OPTDB_ROW_NONE},
    {153, 32623, 4, 0, OPTDB_ROW_NONE},
    {153, 32624, 5, 0, OPTDB_ROW_NONE},
    {153, 32625, 6, 0, OPTDB_ROW_NONE},
    {153, 32626, 7, 0, OPTDB_ROW_NONE},
    {153, 32627, 8, 0, OPTDB_ROW_NONE},
    {153, 32628, 9, 0, OPTDB_ROW_NONE},
    {153, 32629, 10, 0, OPTDB_ROW_NONE},
    {195, 0, 0, 0, OPTDB_ROW_ALL},  // lpFaxCover_ReceivePersonal
    {195, 0, 1, 0, OPTDB_ROW_NONE},
    {195, 0, 2, 0, OPTDB_ROW_NONE},
    {231, 21591, 1, 0, OPTDB_ROW_ALL},  // lpBindPosit
    {231, 21592, 2, 0, OPTDB_ROW_NONE},
    {231, 21594, 4, 0, OPTDB_ROW_NONE},
    {232, 21595, 1, 0, OPTDB_ROW_ALL},  // lpPRNType
    {232, 21596, 2, 0, OPTDB_ROW_NONE},
    {232, 21597, 3, 0, OPTDB_ROW_NONE},
    {278, 21667, 1, 0, OPTDB_ROW_ALL},  // lpPrintPageC
    {278, 21671, 2, 0, OPTDB_ROW_NONE},
    {277, 21672, 1, 0, OPTDB_ROW_ALL},  // lpType
    {277, 21673, 2, 0, OPTDB_ROW_NONE},
    {281, 20543, 1, 0, OPTDB_ROW_ALL},  // lpWMarkColor
    {281, 20544, 2, 0, OPTDB_ROW_NONE},
    {281, 20546, 3, 0, OPTDB_ROW_NONE},
    {282, 33000, 1, 0, OPTDB_ROW_ALL},  // lpWMNumDensity
    {282, 33001, 2, 0, OPTDB_ROW_NONE},
    {282, 33002, 3, 0, OPTDB_ROW_NONE},
    {25, 0, 0, 0, OPTDB_ROW_NONE},  // ZoomCheck
    {25, 0, 1, 0, OPTDB_ROW_NONE},
    {29, 0, 0, 0, OPTDB_ROW_NONE},  // Layout_Check
    {29, 0, 1, 0, OPTDB_ROW_NONE},
    {35, 0, 0, 0, OPTDB_ROW_NONE},
    {35, 0, 1, 0, OPTDB_ROW_NONE},
    {36, 0, 0, 0, OPTDB_ROW_NONE},  // Collate_Check
    {36, 0, 1, 0, OPTDB_ROW_NONE},
    {41, 0, 0, 0, OPTDB_ROW_NONE},  // Front_Check
    {41, 0, 1, 0, OPTDB_ROW_NONE},
    {43, 0, 0, 0, OPTDB_ROW_NONE},  // Back_Check
    {43, 0, 1, 0, OPTDB_ROW_NONE},
    {48, 0, 0, 0, OPTDB_ROW_NONE},  // OverlayPrompt
    {48, 0, 1, 0, OPTDB_ROW_NONE},
    {49, 0, 0, 0, OPTDB_ROW_NONE},  // Watermark_Use
    {49, 0, 1, 0, OPTDB_ROW_NONE},
    {50, 0, 0, 0, OPTDB_ROW_NONE},  // FirstPageOnly
    {50, 0, 1, 0, OPTDB_ROW_NONE},
    {52, 0, 0, 0, OPTDB_ROW_NONE},  // SaveToner
    {52, 0, 1, 0, OPTDB_ROW_NONE},
    {54, 0, 0, 0, OPTDB_ROW_NONE},  // lpDitherType
    {54, 0, 1, 0, OPTDB_ROW_NONE},
    {68, 0, 0, 0, OPTDB_ROW_NONE},  // CoverSheet
    {68, 0, 1, 0, OPTDB_ROW_NONE},
    {70, 0, 0, 0, OPTDB_ROW_NONE},  // IntlComTab
    {70, 0, 1, 0, OPTDB_ROW_NONE},
    {71, 0, 0, 0, OPTDB_ROW_NONE},
    {71, 0, 1, 0, OPTDB_ROW_NONE},
    {72, 0, 0, 0, OPTDB_ROW_NONE},
    {72, 0, 1, 0, OPTDB_ROW_NONE},
    {92, 0, 0, 0, OPTDB_ROW_NONE},  // Nup_Check
    {92, 0, 1, 0, OPTDB_ROW_NONE},
    {94, 0, 0, 0, OPTDB_ROW_NONE},  // Staple_Check
    {94, 0, 1, 0, OPTDB_ROW_NONE},
    {97, 0, 0, 0, OPTDB_ROW_NONE},  // Punch_Check
    {97, 0, 1, 0, OPTDB_ROW_NONE},
    {98, 0, 0, 0, OPTDB_ROW_NONE},  // BindMargin_Check
    {98, 0, 1, 0, OPTDB_ROW_NONE},
    {99, 0, 0, 0, OPTDB_ROW_NONE},  // PaperLess_Check
    {99, 0, 1, 0, OPTDB_ROW_NONE},
    {100, 0, 0, 0, OPTDB_ROW_NONE},  // InterSheet_Check
    {100, 0, 1, 0, OPTDB_ROW_NONE},
    {102, 0, 0, 0, OPTDB_ROW_NONE},  // POD_Check
    {102, 0, 1, 0, OPTDB_ROW_NONE},
    {110, 0, 0, 0, OPTDB_ROW_NONE},  // EngSaveToner_Check
    {110, 0, 1, 0, OPTDB_ROW_NONE},
    {111, 0, 0, 0, OPTDB_ROW_NONE},  // PrintCAD_Check
    {111, 0, 1, 0, OPTDB_ROW_NONE},
    {115, 0, 0, 0, OPTDB_ROW_NONE},  // f1Plane1Bit_Check
    {115, 0, 1, 0, OPTDB_ROW_NONE},
    {116, 0, 0, 0, OPTDB_ROW_NONE},
    {116, 0, 1, 0, OPTDB_ROW_NONE},
    {121, 0, 0, 0, OPTDB_ROW_NONE},
    {121, 0, 1, 0, OPTDB_ROW_NONE},
    {122, 0, 0, 0, OPTDB_ROW_NONE},
    {122, 0, 1, 0, OPTDB_ROW_NONE},
    {124, 0, 0, 0, OPTDB_ROW_NONE},  // Mixplex_Check
    {124, 0, 1, 0, OPTDB_ROW_NONE},
    {129, 0, 0, 0, OPTDB_ROW_NONE},  // lpOhpIntlvType
    {129, 0, 1, 0, OPTDB_ROW_NONE},
    {156, 0, 0, 0, OPTDB_ROW_NONE},
    {156, 0, 1, 0, OPTDB_ROW_NONE},
    {202, 0, 0, 0, OPTDB_ROW_NONE},  // FaxCover_A4PFix
    {202, 0, 1, 0, OPTDB_ROW_NONE},
    {206, 0, 0, 0, OPTDB_ROW_NONE},  // FaxCover_Date
    {206, 0, 1, 0, OPTDB_ROW_NONE},
    {207, 0, 0, 0, OPTDB_ROW_NONE},  // FaxCover_Pagenum
    {207, 0, 1, 0, OPTDB_ROW_NONE},
    {208, 0, 0, 0, OPTDB_ROW_NONE},  // FaxCover_Image
    {208, 0, 1, 0, OPTDB_ROW_NONE},
    {209, 0, 0, 0, OPTDB_ROW_NONE},  // FaxCover_Zoom
    {209, 0, 1, 0, OPTDB_ROW_NONE},
    {210, 0, 0, 0, OPTDB_ROW_NONE},  // lpFaxCover_ReceiveSetup
    {210, 0, 1, 0, OPTDB_ROW_NONE},
    {211, 0, 0, 0, OPTDB_ROW_NONE},  // SubAddress
    {211, 0, 1, 0, OPTDB_ROW_NONE},
    {212, 0, 0, 0, OPTDB_ROW_NONE},  // SenderID
    {212, 0, 1, 0, OPTDB_ROW_NONE},
    {213, 0, 0, 0, OPTDB_ROW_NONE},
    {213, 0, 1, 0, OPTDB_ROW_NONE},
    {233, 0, 0, 0, OPTDB_ROW_NONE},  // Saddle_Check
    {233, 0, 1, 0, OPTDB_ROW_NONE},
    {237, 0, 0, 0, OPTDB_ROW_NONE},  // RePrint_Check
    {237, 0, 1, 0, OPTDB_ROW_NONE},
    {295, 0, 0, 0, OPTDB_ROW_NONE},  // OHPInterLeave_Check
    {295, 0, 1, 0, OPTDB_ROW_NONE},
    {311, 0, 0, 0, OPTDB_ROW_NONE},  // SecMana_Check
    {311, 0, 1, 0, OPTDB_ROW_NONE},
    {313, 0, 0, 0, OPTDB_ROW_NONE},  // UserAuth_Check
    {313, 0, 1, 0, OPTDB_ROW_NONE},
    {402, 0, 0, 0, OPTDB_ROW_NONE},  // HairLineAd_Check
    {402, 0, 1, 0, OPTDB_ROW_NONE},
    {405, 0, 0, 0, OPTDB_ROW_NONE},  // EnableBPPChange_Check
    {405, 0, 1, 0, OPTDB_ROW_NONE},
    {450, 0, 0, 0, OPTDB_ROW_NONE},  // Secur_Check
    {450, 0, 1, 0, OPTDB_ROW_NONE},
    {706, 0, 0, 0, OPTDB_ROW_NONE},  // LongPaper_Check
    {706, 0, 1, 0, OPTDB_ROW_NONE},
    {707, 0, 0, 0, OPTDB_ROW_NONE},
    {707, 0, 1, 0, OPTDB_ROW_NONE},
    {708, 0, 0, 0, OPTDB_ROW_NONE},
    {708, 0, 1, 0, OPTDB_ROW_NONE},
    {59, 0, 0, 0, OPTDB_ROW_NONE},  // FontUseFlg
    {59, 0, 1, 0, OPTDB_ROW_ALL},
    {96, 0, 0, 0, OPTDB_ROW_NONE},  // Layout_Check2
    {96, 0, 1, 0, OPTDB_ROW_ALL},
    {112, 0, 0, 0, OPTDB_ROW_NONE},
    {112, 0, 1, 0, OPTDB_ROW_ALL},
    {293, 0, 0, 0, OPTDB_ROW_NONE},
    {293, 0, 1, 0, OPTDB_ROW_ALL},
    {294, 0, 0, 0, OPTDB_ROW_NONE},
    {294, 0, 1, 0, OPTDB_ROW_ALL},
    {32, 0, 1, 0, OPTDB_ROW_NONE},  // lpBooklet
    {32, 0, 0, 0, OPTDB_ROW_NONE},
    {69, 0, 1, 0, OPTDB_ROW_NONE},  // EcmTab
    {69, 0, 0, 0, OPTDB_ROW_NONE},
    {90, 0, 1, 0, OPTDB_ROW_NONE},  // Sort_Check
    {90, 0, 0, 0, OPTDB_ROW_NONE},
    {114, 0, 1, 0, OPTDB_ROW_NONE},  // MarginEqual_Check
    {114, 0, 0, 0, OPTDB_ROW_NONE},
    {117, 0, 1, 0, OPTDB_ROW_NONE},
    {117, 0, 0, 0, OPTDB_ROW_NONE},
    {118, 0, 1, 0, OPTDB_ROW_NONE},
    {118, 0, 0, 0, OPTDB_ROW_NONE},
    {119, 0, 1, 0, OPTDB_ROW_NONE},
    {119, 0, 0, 0, OPTDB_ROW_NONE},
    {120, 0, 1, 0, OPTDB_ROW_NONE},
    {120, 0, 0, 0, OPTDB_ROW_NONE},
    {183, 0, 1, 0, OPTDB_ROW_NONE},  // FaxV34_CheckTab
    {183, 0, 0, 0, OPTDB_ROW_NONE},
    {190, 0, 1, 0, OPTDB_ROW_NONE},  // FaxCover_Subject
    {190, 0, 0, 0, OPTDB_ROW_NONE},
    {191, 0, 1, 0, OPTDB_ROW_NONE},  // FaxCover_ReceiveName
    {191, 0, 0, 0, OPTDB_ROW_NONE},
    {192, 0, 1, 0, OPTDB_ROW_NONE},  // FaxCover_ReceiveCompany1
    {192, 0, 0, 0, OPTDB_ROW_NONE},
    {193, 0, 1, 0, OPTDB_ROW_NONE},  // FaxCover_ReceiveCompany2
    {193, 0, 0, 0, OPTDB_ROW_NONE},
    {194, 0, 1, 0, OPTDB_ROW_NONE},  // FaxCover_ReceiveFaxnum
    {194, 0, 0, 0, OPTDB_ROW_NONE},
    {196, 0, 1, 0, OPTDB_ROW_NONE},  // FaxCover_SenderName
    {196, 0, 0, 0, OPTDB_ROW_NONE},
    {197, 0, 1, 0, OPTDB_ROW_NONE},  // FaxCover_SenderCompany1
    {197, 0, 0, 0, OPTDB_ROW_NONE},
    {198, 0, 1, 0, OPTDB_ROW_NONE},  // FaxCover_SenderCompany2
    {198, 0, 0, 0, OPTDB_ROW_NONE},
    {199, 0, 1, 0, OPTDB_ROW_NONE},  // FaxCover_SenderTelnum
    {199, 0, 0, 0, OPTDB_ROW_NONE},
    {200, 0, 1, 0, OPTDB_ROW_NONE},  // FaxCover_SenderFaxnum
    {200, 0, 0, 0, OPTDB_ROW_NONE},
    {201, 0, 1, 0, OPTDB_ROW_NONE},  // FaxCover_SenderEmail
    {201, 0, 0, 0, OPTDB_ROW_NONE},
    {91, 0, 1, 0, OPTDB_ROW_NONE},  // OverlayOrder_Check
    {91, 0, 0, 0, OPTDB_ROW_ALL},
    {3, 0, 1, 0, OPTDB_ROW_NONE},  // lpOrientation
    {3, 0, 2, 0, OPTDB_ROW_NONE},
    {30, 0, 1, 0, OPTDB_ROW_NONE},  // lpLayout_Select
    {30, 0, 2, 0, OPTDB_ROW_NONE},
    {51, 0, 1, 0, OPTDB_ROW_NONE},  // lpWatermarkOrder
    {51, 0, 2, 0, OPTDB_ROW_NONE},
    {85, 0, 1, 0, OPTDB_ROW_NONE},
    {85, 0, 2, 0, OPTDB_ROW_NONE},
    {87, 0, 1, 0, OPTDB_ROW_NONE},
    {87, 0, 2, 0, OPTDB_ROW_NONE},
    {88, 0, 1, 0, OPTDB_ROW_NONE},  // lpUDPaperUnit
    {88, 0, 2, 0, OPTDB_ROW_NONE},
    {89, 0, 1, 0, OPTDB_ROW_NONE},  // lpUDMediaUnit
    {89, 0, 2, 0, OPTDB_ROW_NONE},
    {127, 0, 1, 0, OPTDB_ROW_NONE},  // lpPrintCADMode
    {127, 0, 2, 0, OPTDB_ROW_NONE},
    {130, 0, 1, 0, OPTDB_ROW_NONE},  // lpMarginMode
    {130, 0, 2, 0, OPTDB_ROW_NONE},
    {131, 0, 1, 0, OPTDB_ROW_NONE},
    {131, 0, 2, 0, OPTDB_ROW_NONE},
    {53, 0, 1, 0, OPTDB_ROW_NONE},  // lpGraphicsMode
    {53, 0, 2, 0, OPTDB_ROW_ALL},
    {312, 0, 1, 0, OPTDB_ROW_NONE},  // lpAuthUserMode
    {312, 0, 2, 0, OPTDB_ROW_ALL},
    {403, 0, 1, 0, OPTDB_ROW_NONE},  // lpBrushPtPit
    {403, 0, 2, 0, OPTDB_ROW_ALL},
    {66, 0, 2, 0, OPTDB_ROW_NONE},  // lpOutput
    {66, 0, 1, 0, OPTDB_ROW_NONE},
    {42, 0, 2, 0, OPTDB_ROW_NONE},  // lpFrontCover
    {42, 0, 3, 0, OPTDB_ROW_NONE},
    {44, 0, 2, 0, OPTDB_ROW_NONE},  // lpBackCover
    {44, 0, 3, 0, OPTDB_ROW_NONE},
    {OPTDB_END_FEATURE, 0, 0, 0, OPTDB_ROW_NONE},
};

// Numeric ranges: feature, maximum, minimum, step, default.
const OPTIONRANGE g_OptionRanges[] = {
    {2, 999, 1, 1, 1, 0, OPTDB_ROW_ALL},      // Copies
    {164, 5000, 0, 1, 2100, 0, OPTDB_ROW_ALL},  // UDPaperWidth, UDMediaWidth
    {165, 5000, 0, 1, 2100, 0, OPTDB_ROW_ALL},  // UDPaperLength, UDMediaLength
    {166, 500, 0, 1, 0, 0, OPTDB_ROW_ALL},
    {167, 500, 0, 1, 0, 0, OPTDB_ROW_ALL},
    {168, 500, 0, 1, 0, 0, OPTDB_ROW_ALL},
    {169, 500, 0, 1, 0, 0, OPTDB_ROW_ALL},
    {26, 400, 25, 1, 100, 0, OPTDB_ROW_ALL},  // Zoom
    {56, 2, -2, 1, 0, 0, OPTDB_ROW_ALL},      // Intensity
    {170, 1, -5, 1, 0, 0, OPTDB_ROW_ALL},     // Density
    {171, 50, 0, 1, 10, 0, OPTDB_ROW_ALL},    // fMargin
    {172, 50, 0, 1, 10, 0, OPTDB_ROW_ALL},    // bMargin
    {203, 23, 0, 1, 0, 0, OPTDB_ROW_ALL},
    {204, 59, 0, 1, 0, 0, OPTDB_ROW_ALL},
    {279, 999, 0, 1, 1, 0, OPTDB_ROW_ALL},    // CopyNo_WM_StartC
    {OPTDB_END_FEATURE, 0, 0, 0, 0, 0, OPTDB_ROW_NONE},
};

// Default texts; 500 to 654 are the defaults of the fields of the user lists
// (InterSheet, Form, WaterMark, FontSubTbl, fax cover sheet, user paper).
const OPTIONTEXT g_OptionTexts[] = {
    {500, u"", OPTDB_ROW_ALL},  // InterSheetListName
    {501, u"0", OPTDB_ROW_ALL},  // ISPageListNum
    {502, u"1", OPTDB_ROW_ALL},  // Mixplex
    {503, u"", OPTDB_ROW_ALL},
    {504, u"4096", OPTDB_ROW_ALL},
    {505, u"6", OPTDB_ROW_ALL},
    {506, u"1", OPTDB_ROW_ALL},
    {507, u"1", OPTDB_ROW_ALL},
    {508, u"100", OPTDB_ROW_ALL},
    {509, u"100", OPTDB_ROW_ALL},
    {510, u"0", OPTDB_ROW_ALL},
    {511, u"100", OPTDB_ROW_ALL},
    {512, u"100", OPTDB_ROW_ALL},
    {513, u"100", OPTDB_ROW_ALL},
    {514, u"100", OPTDB_ROW_ALL},
    {515, u"100", OPTDB_ROW_ALL},
    {516, u"0", OPTDB_ROW_ALL},
    {517, u"", OPTDB_ROW_ALL},
    {518, u"0", OPTDB_ROW_ALL},
    {519, u"1", OPTDB_ROW_ALL},
    {520, u"2", OPTDB_ROW_ALL},
    {521, u"2", OPTDB_ROW_ALL},
    {522, u"ＭＳ Ｐゴシック", OPTDB_ROW_ALL},
    {523, u"1", OPTDB_ROW_ALL},
    {524, u"12", OPTDB_ROW_ALL},
    {525, u"2", OPTDB_ROW_ALL},
    {526, u"2", OPTDB_ROW_ALL},
    {527, u"ＭＳ Ｐゴシック", OPTDB_ROW_ALL},
    {528, u"1", OPTDB_ROW_ALL},
    {529, u"12", OPTDB_ROW_ALL},
    {530, u"1033", OPTDB_ROW_METRIC},
    {530, u"1025", OPTDB_ROW_LETTER},
    {531, u"5", OPTDB_ROW_ALL},
    {532, u"34", OPTDB_ROW_METRIC},
    {532, u"15", OPTDB_ROW_LETTER},
    {533, u"34", OPTDB_ROW_METRIC},
    {533, u"15", OPTDB_ROW_LETTER},
    {534, u"10", OPTDB_ROW_METRIC},
    {534, u"5", OPTDB_ROW_LETTER},
    {535, u"0", OPTDB_ROW_ALL},
    {560, u"", OPTDB_ROW_ALL},  // CreateFileName
    {561, u"", OPTDB_ROW_ALL},  // PrintFileName
    {562, u"", OPTDB_ROW_ALL},  // Caption%d
    {563, u"", OPTDB_ROW_ALL},  // Message%d
    {564, u"4132", OPTDB_ROW_ALL},  // Style%d
    {565, u"0", OPTDB_ROW_ALL},  // FormListNum
    {566, u"", OPTDB_ROW_ALL},  // %d
    {580, u"1", OPTDB_ROW_ALL},  // WMarkListNum
    {581, u"", OPTDB_ROW_ALL},  // Watermark String
    {582, u"ＭＳ Ｐゴシック", OPTDB_ROW_ALL},  // Watermark Font
    {583, u"1", OPTDB_ROW_ALL},  // Watermark Style
    {584, u"72", OPTDB_ROW_ALL},  // Watermark Size
    {585, u"0", OPTDB_ROW_ALL},  // Watermark Angle
    {586, u"0", OPTDB_ROW_ALL},  // Watermark SelectColor
    {587, u"126", OPTDB_ROW_ALL},  // Watermark Color(Thickness)
    {588, u"0", OPTDB_ROW_ALL},  // Watermark Center(X)
    {589, u"0", OPTDB_ROW_ALL},  // Watermark Center(Y)
    {600, u"0", OPTDB_ROW_ALL},  // FontSubTblNum
    {601, u"0", OPTDB_ROW_ALL},  // Index
    {602, u"", OPTDB_ROW_ALL},  // TTFaceName%d
    {603, u"", OPTDB_ROW_ALL},  // DevFaceName%d
    {620, u"", OPTDB_ROW_ALL},  // Subject
    {621, u"", OPTDB_ROW_ALL},  // Fixedform
    {622, u"", OPTDB_ROW_ALL},  // Receipt Company1
    {623, u"", OPTDB_ROW_ALL},  // Receipt Company2
    {624, u"", OPTDB_ROW_ALL},  // Receipt Name
    {625, u"", OPTDB_ROW_ALL},  // Receipt Faxnum
    {626, u"", OPTDB_ROW_ALL},  // Sender Company1
    {627, u"", OPTDB_ROW_ALL},  // Sender Company2
    {628, u"", OPTDB_ROW_ALL},  // Sender Name
    {629, u"", OPTDB_ROW_ALL},  // Sender Telnum
    {630, u"", OPTDB_ROW_ALL},  // Sender Faxnum
    {631, u"", OPTDB_ROW_ALL},  // Sender Email
    {632, u"1", OPTDB_ROW_ALL},  // Pagenum
    {633, u"1", OPTDB_ROW_ALL},  // Style
    {634, u"5", OPTDB_ROW_ALL},  // FCSPaper
    {635, u"", OPTDB_ROW_ALL},  // Filename
    {636, u"100", OPTDB_ROW_ALL},  // Zoom
    {637, u"0", OPTDB_ROW_ALL},  // X position
    {638, u"0", OPTDB_ROW_ALL},  // Y position
    {639, u"", OPTDB_ROW_ALL},  // Comment
    {640, u"0", OPTDB_ROW_ALL},  // LineNum
    {641, u"", OPTDB_ROW_ALL},  // Text
    {650, u"8267", OPTDB_ROW_ALL},  // width
    {651, u"8267", OPTDB_ROW_ALL},  // length
    {652, u"1", OPTDB_ROW_ALL},  // unit
    {653, u"", OPTDB_ROW_ALL},  // name
    {654, u"0", OPTDB_ROW_ALL},  // flag
    {OPTDB_END_FEATURE, u"", OPTDB_ROW_NONE},
};

// Default texts with limits (-1 = no limit), read by the property pages.
const OPTIONTEXTEX g_OptionTextsEx[] = {
    {670, u"", -1, -1, OPTDB_ROW_ALL},
    {671, u"0", 0, 12, OPTDB_ROW_ALL},
    {672, u"", -1, -1, OPTDB_ROW_ALL},
    {673, u"", -1, -1, OPTDB_ROW_ALL},
    {674, u"0", 0, 99, OPTDB_ROW_ALL},
    {675, u"", -1, -1, OPTDB_ROW_ALL},
    {676, u"0", 0, 50, OPTDB_ROW_ALL},
    {677, u"0", 0, 50, OPTDB_ROW_ALL},
    {678, u"0", 0, 50, OPTDB_ROW_ALL},
    {679, u"0", -1, -1, OPTDB_ROW_ALL},
    {680, u"0", -1, -1, OPTDB_ROW_ALL},
    {681, u"", -1, -1, OPTDB_ROW_ALL},
    {682, u"", -1, -1, OPTDB_ROW_ALL},
    {683, u"", -1, -1, OPTDB_ROW_ALL},
    {684, u"", -1, -1, OPTDB_ROW_ALL},
    {685, u"0", -1, -1, OPTDB_ROW_ALL},
    {686, u"0", -1, -1, OPTDB_ROW_ALL},
    {687, u"0", -1, -1, OPTDB_ROW_ALL},
    {688, u"0", -1, -1, OPTDB_ROW_ALL},
    {689, u"", -1, -1, OPTDB_ROW_ALL},
    {690, u"257", -1, -1, OPTDB_ROW_ALL},
    {691, u"0", -1, -1, OPTDB_ROW_ALL},
    {692, u"0", -1, -1, OPTDB_ROW_ALL},
    {693, u"1", 1, 10, OPTDB_ROW_ALL},
    {694, u"0", 0, 29, OPTDB_ROW_ALL},
    {695, u"1", 0, 1, OPTDB_ROW_ALL},
    {696, u"ＭＳ Ｐゴシック", -1, -1, OPTDB_ROW_ALL},
    {697, u"", -1, -1, OPTDB_ROW_ALL},
    {697, u"", -1, -1, OPTDB_ROW_ALL},
    {697, u"", -1, -1, OPTDB_ROW_ALL},
    {700, u"", -1, -1, OPTDB_ROW_ALL},
    {701, u"", -1, -1, OPTDB_ROW_ALL},
    {702, u"", -1, -1, OPTDB_ROW_ALL},
    {703, u"", -1, -1, OPTDB_ROW_ALL},
    {OPTDB_END_FEATURE, u"", -1, -1, OPTDB_ROW_NONE},
};

namespace {

// One paper: sizes in 0.01 mm; the 1/300-inch values are derived, and the
// printable area leaves 424 (0.01 mm) and 50 (1/300 inch) on every side.
constexpr PAPERINFO Paper(WORD code, LONG w, LONG l) {
    // Converts 0.01 mm to 1/300 inch: an inch is 2540 units of 0.01 mm, so the value is w * 300 /
    // 2540 in integer arithmetic. The multiplication must come first. For paper code 9, w is
    // 21000, and 21000 * 300 = 6300000, which divided by 2540 gives 2480; dividing first would
    // give 8 * 300 = 2400. The product has to fit in a LONG, which with 32 bits holds for sizes up
    // to 7158278; the largest size in the table is 43180, so there is ample room.
    LONG w300 = w * 300 / 2540;
    // Same conversion for the length, and the fraction is cut off, not rounded. Code 9 has l =
    // 29700, so 8910000 / 2540 = 3507.87 becomes 3507. Sizes that are whole inches come out exact:
    // code 1 has l = 27940, which is 11 inches and gives 3300. A rewrite that rounds to nearest
    // would change code 9 to 3508 while leaving code 1 as it is, so it would shift some papers by
    // one unit and not others.
    LONG l300 = l * 300 / 2540;
    // The initializer is positional, so its order must follow the fields of PAPERINFO: code, a
    // zero, then one group in 0.01 mm and one in 1/300 inch, each holding size, near margin and
    // far edge. The far edges are positions measured from the sheet's origin, not widths. Code 9
    // gets 424 to 20576 by 424 to 29276, and 50 to 2430 by 50 to 3457. The margins are separate
    // constants for one distance: 50 / 300 inch is 423.33 in 0.01 mm, rounded up to 424, so change
    // both together. A side of 848 or less would leave no printable area.
    return PAPERINFO{code, 0, w, l, 424, 424, w - 424, l - 424, w300, l300, 50, 50, w300 - 50, l300 - 50};
}

}  // namespace

// Paper dimensions of the paper codes of feature 0.
const PAPERINFO g_PaperInfo[] = {
    Paper(8, 29700, 42000),  Paper(9, 21000, 29700),  Paper(11, 14800, 21000),  Paper(70, 10500, 14800),
    Paper(12, 25700, 36400), Paper(13, 18200, 25700), Paper(88, 12800, 18200),  Paper(42, 25000, 35300),
    Paper(3, 27940, 43180),  Paper(331, 27940, 35560), Paper(5, 21590, 35560),  Paper(1, 21590, 27940),
    Paper(343, 20320, 33020), Paper(14, 21590, 33020), Paper(341, 20955, 33020), Paper(7, 18415, 26670),
    Paper(333, 17780, 21590), Paper(6, 13970, 21590),  Paper(334, 10795, 13970), Paper(320, 22000, 33000),
    Paper(360, 27000, 39000), Paper(361, 19500, 27000), Paper(34, 17600, 25000), Paper(28, 16200, 22900),
    Paper(27, 11000, 22000), Paper(37, 9842, 19050),   Paper(20, 10477, 24130),  Paper(43, 10000, 14800),
    Paper(256, 21000, 21000), Paper(512, 21000, 21000), Paper(513, 21000, 21000), Paper(514, 21000, 21000),
    Paper(515, 21000, 21000), Paper(516, 21000, 21000), Paper(517, 21000, 21000), Paper(518, 21000, 21000),
    Paper(519, 21000, 21000), Paper(520, 21000, 21000), Paper(521, 21000, 21000),
    PAPERINFO{},
};

// Paper sources of feature 27 left out for an installed paper-source unit
// (the value of lpSourceUnit).
const EXCLUDEPAIR g_OptionExclusions[] = {
    {258, 1}, {258, 4}, {259, 1}, {259, 2}, {259, 4}, {270, 1}, {270, 2}, {270, 3}, {0, 0},
};

namespace {

// Builds one row of g_UserSizeLimits; only the source, its nameId and the unit vary, and the size
// limits are the same for each source. The table calls it for seven sources with unit 1 and then
// for the same seven in the same order with unit 2, so row i and row i + 7 describe one source:
// rows 0 and 7 are both source 7. The source and nameId pairs repeat the rows of feature 27 in
// g_OptionItems, so a new source needs a row there and two here. The table has no end row; its
// length is RV_USERSIZELIMIT_ROWS, which must grow with it.
constexpr USERSIZELIMIT Limit(SHORT source, LONG nameId, SHORT unit) {
    // Unit 1 selects the values in 0.1 mm: 900 and 2970 are 90 mm and 297 mm, 1400 and 4320 are
    // 140 mm and 432 mm. The pair 2970, 4320 is given a second time at the end of the size values,
    // so a changed upper limit has to be entered in both places. The four 424 values do not depend
    // on the unit and are the same in both branches. The 1 near the end records the unit in the
    // row, so a reader can tell the two halves of the table apart.
    if (unit == 1)
        return USERSIZELIMIT{source, 0, nameId, 900, 2970, 1400, 4320, 2970, 4320,
                             {424, 424, 424, 424}, {0, 0, 0, 0}, 1, 0};
    // Any unit other than 1 ends up here and is stored as 2, whatever number was passed. The
    // values are the metric ones in 1/1000 inch, worked out beforehand as value * 1000 / 254 with
    // the fraction cut off: 900 gives 3543, 1400 gives 5511, 2970 gives 11692 and 4320 gives
    // 17007. Nothing computes them from the other branch, so a limit changed there must be
    // converted and entered here too. Because of the cut, the two sets differ slightly: 11692 is
    // about 296.98 mm against 297 mm, so a size exactly at the metric limit can exceed this one if
    // it is rounded up when converted.
    return USERSIZELIMIT{source, 0, nameId, 3543, 11692, 5511, 17007, 11692, 17007,
                         {424, 424, 424, 424}, {0, 0, 0, 0}, 2, 0};
}

}  // namespace

// Limits of a custom paper size per paper source, in 0.1 mm then in
// 1/1000 inch.
const USERSIZELIMIT g_UserSizeLimits[RV_USERSIZELIMIT_ROWS] = {
    Limit(7, 21530, 1),   Limit(1, 21531, 1),   Limit(2, 21532, 1), Limit(258, 21533, 1),
    Limit(259, 21534, 1), Limit(270, 21541, 1), Limit(4, 21537, 1),
    Limit(7, 21530, 2),   Limit(1, 21531, 2),   Limit(2, 21532, 2), Limit(258, 21533, 2),
    Limit(259, 21534, 2), Limit(270, 21541, 2), Limit(4, 21537, 2),
};
