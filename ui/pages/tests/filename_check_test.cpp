// The check of a file's name or path as Windows takes it: each fault with
// the place and part it names, and the names and paths Windows takes.
#include <gtest/gtest.h>

#include <string>

#include "pages/filename_check.h"
#include "rx/wstr.h"

namespace {

// Feeds typed names and paths to the Windows checks and compares the fault each one reports. The
// table-driven test goes through the path check, which both returns a kind and fills a fault
// record. Where a row gives a part, the record's offset and length must cut exactly that part out
// of the typed text. The second test calls the single-name check without a record, so only the
// returned kind counts there.
struct Case {
    const char16_t* text;
    int kind;
    const char16_t* part;  // the part the fault names (nullptr: not checked)
};

// A fault in a folder counts as much as one in the last part: C:\CON\f.ztf fails at CON although
// f.ztf is fine.
TEST(WindowsNames, PathsAndTheirFaults)
{
    // Near misses fix the borders between kinds. A last part of spaces alone is blank, but "..."
    // is a trailing fault; D: is a drive, while 1: is a reserved colon; COM1 is a device, while
    // COM0 and COM10 are plain names.
    const Case cases[] = {
        // Taken as typed.
        {u"f.ztf", WINNAME_OK, nullptr},
        {u"two words.ztf", WINNAME_OK, nullptr},
        {u" leading.ztf", WINNAME_OK, nullptr},
        {u"C:\\Forms\\f.ztf", WINNAME_OK, nullptr},
        {u"c:\\a\\..\\b\\.\\f.ztf", WINNAME_OK, nullptr},
        {u"C:\\Forms\\\\f.ztf", WINNAME_OK, nullptr},
        {u"\\\\server\\share\\f.ztf", WINNAME_OK, nullptr},
        {u"\\Forms\\f.ztf", WINNAME_OK, nullptr},
        {u"COM10.ztf", WINNAME_OK, nullptr},
        {u"COM0", WINNAME_OK, nullptr},
        {u"CONSOLE", WINNAME_OK, nullptr},
        {u"nul-device.ztf", WINNAME_OK, nullptr},
        {u"\u6771\u4eac.ztf", WINNAME_OK, nullptr},
        // A drive without its folder.
        {u"C:", WINNAME_DRIVE_RELATIVE, u"C:"},
        {u"D:f.ztf", WINNAME_DRIVE_RELATIVE, u"D:"},
        {u"z:..\\f.ztf", WINNAME_DRIVE_RELATIVE, u"z:"},
        // No name.
        {u"", WINNAME_BLANK, nullptr},
        {u"   ", WINNAME_BLANK, u"   "},
        {u"C:\\Forms\\ ", WINNAME_BLANK, u" "},
        {u"C:\\Forms\\", WINNAME_BLANK, u""},
        // Characters Windows keeps.
        {u"a<b", WINNAME_RESERVED_CHAR, u"<"},
        {u"a>b", WINNAME_RESERVED_CHAR, u">"},
        {u"a|b", WINNAME_RESERVED_CHAR, u"|"},
        {u"a?b", WINNAME_RESERVED_CHAR, u"?"},
        {u"a*b", WINNAME_RESERVED_CHAR, u"*"},
        {u"a\"b", WINNAME_RESERVED_CHAR, u"\""},
        {u"a/b", WINNAME_RESERVED_CHAR, u"/"},
        {u"C:\\Forms\\a:b.ztf", WINNAME_RESERVED_CHAR, u":"},
        {u"1:f.ztf", WINNAME_RESERVED_CHAR, u":"},
        {u"C:\\Fo<rms\\f.ztf", WINNAME_RESERVED_CHAR, u"<"},
        // Control characters.
        {u"a\rb", WINNAME_CONTROL_CHAR, u"\r"},
        {u"\x1b", WINNAME_CONTROL_CHAR, u"\x1b"},
        {u"C:\\a\tb\\f.ztf", WINNAME_CONTROL_CHAR, u"\t"},
        // Ends Windows cuts.
        {u"f.", WINNAME_TRAILING, u"f."},
        {u"f ", WINNAME_TRAILING, u"f "},
        {u"C:\\Forms \\f.ztf", WINNAME_TRAILING, u"Forms "},
        {u"C:\\Forms\\...", WINNAME_TRAILING, u"..."},
        // Devices, with or without an extension, in any case.
        {u"CON", WINNAME_DEVICE, u"CON"},
        {u"con.ztf", WINNAME_DEVICE, u"con.ztf"},
        {u"Con .ztf", WINNAME_DEVICE, u"Con .ztf"},
        {u"PRN.a.b", WINNAME_DEVICE, u"PRN.a.b"},
        {u"aux", WINNAME_DEVICE, u"aux"},
        {u"NUL.ztf", WINNAME_DEVICE, u"NUL.ztf"},
        {u"com1", WINNAME_DEVICE, u"com1"},
        {u"COM9.ztf", WINNAME_DEVICE, u"COM9.ztf"},
        {u"LPT1", WINNAME_DEVICE, u"LPT1"},
        {u"lpt9.x", WINNAME_DEVICE, u"lpt9.x"},
        {u"COM\u00b9", WINNAME_DEVICE, nullptr},
        {u"LPT\u00b3.ztf", WINNAME_DEVICE, nullptr},
        {u"CONIN$", WINNAME_DEVICE, nullptr},
        {u"conout$.txt", WINNAME_DEVICE, nullptr},
        {u"C:\\CON\\f.ztf", WINNAME_DEVICE, u"CON"},
        {u"\\\\server\\share\\nul.ztf", WINNAME_DEVICE, u"nul.ztf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rx::ToUtf8(c.text));
        // Starting at -1 makes an offset the check never wrote fail the range test below instead
        // of passing as position 0.
        rxpi::WINNAMEFAULT f{-1, -1, -1};
        EXPECT_EQ(rxpi::iCheckWindowsPath(c.text, &f), c.kind);
        EXPECT_EQ(f.iKind, c.kind);
        if (c.part != nullptr) {
            const std::u16string text = c.text;
            ASSERT_GE(f.iAt, 0);
            // substr shortens a count that runs past the end, so an overlong cchPart would go
            // unnoticed without this bound.
            ASSERT_LE(static_cast<size_t>(f.iAt + f.cchPart), text.size());
            // For "C:\Forms \f.ztf" the part "Forms " needs offset 3 and length 6, its trailing
            // space included.
            EXPECT_EQ(text.substr(static_cast<size_t>(f.iAt), static_cast<size_t>(f.cchPart)), c.part);
        }
    }
}

TEST(WindowsNames, ANameHasNoFolder)
{
    EXPECT_EQ(rxpi::iCheckWindowsName(u"f.ztf", nullptr), WINNAME_OK);
    // The path check accepts a drive and folder, but a single name may hold neither colon nor
    // backslash.
    EXPECT_EQ(rxpi::iCheckWindowsName(u"C:\\f.ztf", nullptr), WINNAME_RESERVED_CHAR);
    EXPECT_EQ(rxpi::iCheckWindowsName(u"lpt2.qsf", nullptr), WINNAME_DEVICE);
    // Null text gives the same kind as an empty string.
    EXPECT_EQ(rxpi::iCheckWindowsName(nullptr, nullptr), WINNAME_BLANK);
}

}  // namespace
