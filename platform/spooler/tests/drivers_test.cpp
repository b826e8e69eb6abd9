// The driver side of the spooler: drivers by environment and version with
// their files in the version folders, monitors and print processors, and
// stores made before drivers had environments.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "rx/paths.h"
#include "rx/sqlitedb.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

// Fixture shared by the tests below. Stage puts files on disk and returns the prefix of their DOS
// paths, Add turns that prefix and some file names into a driver registration, and Names reads the
// registered drivers back. The checks compare the spooler's answers with the files found under
// Drivers().
class SpoolerDrivers : public ::testing::Test {
protected:
    // The host side of C:\WINDOWS\system32\spool\drivers. Tests pass the DOS path to the spooler
    // and use this one to look at the same folder directly.
    fs::path Drivers() const { return fs::path(root_.path()) / "drivers"; }

    // Writes the files into a staging folder below the environment folder.
    std::string Stage(const std::string& env, const std::map<std::string, std::string>& files) {
        // env is the folder name, such as w32x86, and not the environment name "Windows NT x86"
        // that Add takes. A second call for the same folder adds to what is staged there, as an
        // existing folder is kept.
        fs::path dir = Drivers() / env / "stage";
        fs::create_directories(dir);
        for (const auto& [n, b] : files) rxtest::WriteFile((dir / n).string(), b);
        // The trailing backslash lets Add put a file name straight after the prefix.
        return "C:\\WINDOWS\\system32\\spool\\drivers\\" + env + "\\stage\\";
    }

    // Registers a driver at level 6 and returns the API's result, so a caller can read
    // GetLastError right after a failure. deps is a list separated by semicolons, and prefix goes
    // before each file name. An empty prefix hands over bare names. The data and config files are
    // D.PPD and U.DLL in every call.
    BOOL Add(const char* name, const char* env, DWORD version, const std::string& prefix, DWORD flags,
             const char* deps = "", const char* driverFile = "D.DLL") {
        std::string d = prefix + driverFile, data = prefix + "D.PPD", config = prefix + "U.DLL";
        std::string depsMulti;
        // Builds the NUL-separated list of dependent files. "X.INI;D.DLL" becomes prefix+X.INI,
        // NUL, prefix+D.DLL, NUL. The step skips a semicolon only where there is one, so after the
        // last name p rests on the terminator and the loop ends.
        for (const char* p = deps; *p;) {
            std::string one(p, std::strchr(p, ';') ? std::strchr(p, ';') : p + std::strlen(p));
            depsMulti += prefix + one + '\0';
            p += one.size() + (p[one.size()] == ';');
        }
        // The extra NUL ends the list. With no dependent files it is the string's only character,
        // and the string's own terminator follows it, which gives an empty list.
        depsMulti += '\0';
        // The structure only points at the strings above, so they have to live until the call
        // returns. Fields not set here stay zero.
        DRIVER_INFO_6A di{};
        di.cVersion = version;
        di.pName = const_cast<char*>(name);
        di.pEnvironment = const_cast<char*>(env);
        di.pDriverPath = d.data();
        di.pDataFile = data.data();
        di.pConfigFile = config.data();
        di.pDependentFiles = depsMulti.data();
        di.pszProvider = const_cast<char*>("Maker");
        // Both 32-bit halves are non-zero, so a version cut to either half would show in the level
        // 6 check.
        di.dwlDriverVersion = 0x0002003900000001ULL;
        return AddPrinterDriverExA(nullptr, 6, reinterpret_cast<LPBYTE>(&di), flags);
    }

    // Lists drivers as bare names at level 1, or as "name|environment|version|driver path"
    // otherwise. The second form reads an array of DRIVER_INFO_3W, so level has to be 3 there:
    // another level has another element size. A failed call gives an empty list, the same as no
    // drivers.
    std::vector<std::string> Names(const char16_t* env, DWORD level = 1) {
        DWORD need = 0, count = 0;
        EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(env), level, nullptr, 0, &need, &count);
        // The first call only asks for the size. The slack gives the second call a real buffer
        // even when need is 0, while the size passed on stays need.
        std::vector<BYTE> buf(need + 8);
        std::vector<std::string> out;
        if (!EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(env), level, buf.data(), need, &need, &count)) return out;
        for (DWORD i = 0; i < count; ++i) {
            if (level == 1) {
                out.push_back(rx::ToUtf8(reinterpret_cast<DRIVER_INFO_1W*>(buf.data())[i].pName));
            } else {
                auto& d = reinterpret_cast<DRIVER_INFO_3W*>(buf.data())[i];
                out.push_back(rx::ToUtf8(d.pName) + "|" + rx::ToUtf8(d.pEnvironment) + "|" + std::to_string(d.cVersion) +
                              "|" + rx::ToUtf8(d.pDriverPath));
            }
        }
        return out;
    }

    // gtest builds a new fixture object for each test, so each has its own root. The checks on
    // whole lists of drivers and monitors rely on that.
    rxtest::TempRoot root_;
};

// Follows one driver name through its life: added for x86, read back at several levels, added
// again for x64, used by a printer, then deleted. The steps build on each other, so their order
// matters.
TEST_F(SpoolerDrivers, AddsDriversFromAStagingFolderIntoTheVersionFolder) {
    std::string stage = Stage("w32x86", {{"D.DLL", "driver"}, {"D.PPD", "data"}, {"U.DLL", "ui"}, {"X.INI", "ini"}});
    ASSERT_TRUE(Add("Drv", "Windows NT x86", 3, stage, APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY, "X.INI;D.DLL"))
        << GetLastError();
    EXPECT_EQ(rxtest::ReadFile((Drivers() / "w32x86/3/D.DLL").string()), "driver");
    EXPECT_EQ(rxtest::ReadFile((Drivers() / "w32x86/3/X.INI").string()), "ini");
    // A bare dependent name of a copy from a directory: beside the driver file.
    Stage("w32x86", {{"BARE.DAT", "bare"}});
    // Two NULs, one to end the name and one to end the list. The name has no folder, unlike the
    // three full paths in the next line.
    std::string depsBare = std::string("BARE.DAT") + '\0' + '\0';
    std::string dd = stage + "D.DLL", da = stage + "D.PPD", dc = stage + "U.DLL";
    // The third field, the environment, is null. The file is then expected in w32x86/3, so null
    // stands for Windows NT x86 here.
    DRIVER_INFO_3A d3{3, const_cast<char*>("Bare Dep"), nullptr, dd.data(), da.data(), dc.data(), nullptr,
                      depsBare.data(), nullptr, nullptr};
    ASSERT_TRUE(AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&d3), APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY))
        << GetLastError();
    EXPECT_EQ(rxtest::ReadFile((Drivers() / "w32x86/3/BARE.DAT").string()), "bare");
    // Takes the second driver out again, so that the lists below hold "Drv" alone.
    ASSERT_TRUE(DeletePrinterDriverA(nullptr, nullptr, const_cast<char*>("Bare Dep")));
    // The path reported is the one in the version folder 3, not the staging path that was passed
    // in.
    EXPECT_EQ(Names(u"Windows NT x86", 3),
              std::vector<std::string>{"Drv|Windows NT x86|3|C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\D.DLL"});

    // Level 6 carries the dependent files and the version data.
    DWORD need = 0, count = 0;
    EnumPrinterDriversA(nullptr, nullptr, 6, nullptr, 0, &need, &count);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(EnumPrinterDriversA(nullptr, nullptr, 6, buf.data(), need, &need, &count));
    ASSERT_EQ(count, 1u);
    auto* d6 = reinterpret_cast<DRIVER_INFO_6A*>(buf.data());
    // The comparison stops at the first NUL, so it looks at the first dependent file only.
    EXPECT_STREQ(d6->pDependentFiles, "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\X.INI");
    EXPECT_STREQ(d6->pszProvider, "Maker");
    EXPECT_EQ(d6->dwlDriverVersion, 0x0002003900000001ULL);

    // Another environment and version; "all" lists both.
    std::string x64 = Stage("x64", {{"D.DLL", "x64 driver"}, {"D.PPD", "data"}, {"U.DLL", "ui"}});
    // The same name and version are accepted again because the environment differs. The file
    // contents differ too, so a mix-up of the two folders would show.
    ASSERT_TRUE(Add("Drv", "Windows x64", 3, x64, APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY));
    // Two different refusals: x64 is a known environment but does not take version 2, while
    // Windows IA64 is not accepted as an environment at all. Neither may leave a row, which the
    // count of 2 for "all" confirms.
    EXPECT_FALSE(Add("Drv", "Windows x64", 2, x64, APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(Add("Drv", "Windows IA64", 3, x64, APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);
    EXPECT_EQ(Names(u"all").size(), 2u);
    EXPECT_EQ(rxtest::ReadFile((Drivers() / "x64/3/D.DLL").string()), "x64 driver");

    // The printer's driver information follows the x86 row.
    ASSERT_TRUE(RxAddPrinter(u"P", u"Drv", u"C:\\out\\p.prn", nullptr));
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P"), &h, nullptr));
    need = 0;
    // The first call fails for want of a buffer and leaves the size in need. The second one fills
    // a buffer of just that size.
    GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need);
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, info.data(), need, &need));
    // MapPath turns the DOS path into the host path. An x64 driver named "Drv" exists as well, so
    // this shows which of the two a null environment selects.
    EXPECT_EQ(rx::MapPath(std::u16string_view(reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pDriverPath)),
              (Drivers() / "w32x86/3/D.DLL").string());
    // Level 3 adds the dependent files (the first one here), with their paths.
    need = 0;
    GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need);
    std::vector<BYTE> info3(need);
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, info3.data(), need, &need));
    const auto* w3 = reinterpret_cast<DRIVER_INFO_3W*>(info3.data());
    EXPECT_EQ(std::u16string(w3->pDependentFiles), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\X.INI");
    // The strings are pointed to from the structures, so both info and info3 have to be alive
    // here.
    EXPECT_EQ(std::u16string(w3->pDriverPath), std::u16string(reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pDriverPath));
    ClosePrinter(h);

    // In use: refused; after the printer goes, the unused files go with it.
    EXPECT_FALSE(DeletePrinterDriverExA(nullptr, nullptr, const_cast<char*>("Drv"), DPD_DELETE_UNUSED_FILES, 0));
    EXPECT_EQ(GetLastError(), ERROR_PRINTER_DRIVER_IN_USE);
    ASSERT_TRUE(RxDeletePrinter(u"P"));
    // The same call as the refused one, now that no printer uses the driver. Its null environment
    // reaches the x86 driver only: the x64 one of the same name is still listed at the end.
    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, const_cast<char*>("Drv"), DPD_DELETE_UNUSED_FILES, 0));
    EXPECT_FALSE(fs::exists(Drivers() / "w32x86/3/D.DLL"));
    EXPECT_TRUE(Names(u"Windows NT x86").empty());
    EXPECT_EQ(Names(u"Windows x64"), std::vector<std::string>{"Drv"});
}

// Each refused registration has to leave both the driver list and the version folder as they were.
TEST_F(SpoolerDrivers, RefusesUnsafeAndMissingFilesWithoutRegisteringAnything) {
    std::string stage = Stage("w32x86", {{"D.DLL", "new"}, {"D.PPD", "data"}, {"U.DLL", "ui"}});
    fs::create_directories(Drivers() / "w32x86/3");
    // The staged D.DLL holds "new" and this one "old", so a copy made before the refusal would be
    // seen in the contents.
    rxtest::WriteFile((Drivers() / "w32x86/3/D.DLL").string(), "old");
    // One refused registration: the text printed on failure, the arguments for Add, and the error
    // expected from GetLastError.
    struct Case {
        const char* name;
        const char* deps;
        const char* driverFile;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {"a missing dependent file", "MISSING.DLL", "D.DLL", APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY,
         ERROR_FILE_NOT_FOUND},
        {"a parent folder", "..", "D.DLL", APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY, ERROR_INVALID_PARAMETER},
        {"a path without APD_COPY_FROM_DIRECTORY", "", "D.DLL", APD_COPY_ALL_FILES, ERROR_FILE_NOT_FOUND},
    };
    // In the first case the driver, data and config files are all staged and only the dependent
    // file is missing, so the files have to be checked before the first one is copied. In the
    // second, the prefix and ".." together name the parent of the staging folder.
    for (const auto& c : cases) {
        EXPECT_FALSE(Add("Bad", "Windows NT x86", 3, stage, c.flags, c.deps, c.driverFile)) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        EXPECT_TRUE(Names(u"Windows NT x86").empty()) << c.name;
        EXPECT_EQ(rxtest::ReadFile((Drivers() / "w32x86/3/D.DLL").string()), "old") << c.name;
    }
    // Files the queue put into the environment folder: bare names.
    fs::copy_file(Drivers() / "w32x86/stage/D.PPD", Drivers() / "w32x86/D.PPD");
    fs::copy_file(Drivers() / "w32x86/stage/U.DLL", Drivers() / "w32x86/U.DLL");
    // The empty prefix gives bare names. Only D.PPD and U.DLL were put into the environment
    // folder; D.DLL stands in the version folder already, and the registration succeeds with it
    // there.
    ASSERT_TRUE(Add("Bare", "Windows NT x86", 3, "", APD_COPY_ALL_FILES)) << GetLastError();
    EXPECT_EQ(rxtest::ReadFile((Drivers() / "w32x86/3/U.DLL").string()), "ui");
}

// A dependent file in a sub-folder of the driver's folder keeps it in the
// version folder (the driver-interface library "RXPCL\RXDRVIF.DLL"), given
// with its staging path or relative to the environment folder; the folder
// goes with the driver's last file in it; ".." is no folder.
TEST_F(SpoolerDrivers, ADependentFileKeepsItsSubFolder) {
    std::string stage = Stage("w32x86", {{"D.DLL", "driver"}, {"D.PPD", "data"}, {"U.DLL", "ui"}});
    // Stage takes a flat list of names, so the sub-folder is made by hand before its file is
    // written.
    fs::create_directories(Drivers() / "w32x86/stage/SUB");
    rxtest::WriteFile((Drivers() / "w32x86/stage/SUB/L.DLL").string(), "library");
    ASSERT_TRUE(Add("Drv", "Windows NT x86", 3, stage, APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY, "SUB\\L.DLL"))
        << GetLastError();
    EXPECT_EQ(rxtest::ReadFile((Drivers() / "w32x86/3/SUB/L.DLL").string()), "library");
    // The file must not also land directly in the version folder, where libraries of the same name
    // from different sub-folders would collide.
    EXPECT_FALSE(fs::exists(Drivers() / "w32x86/3/L.DLL"));
    DWORD need = 0, count = 0;
    EnumPrinterDriversA(nullptr, nullptr, 6, nullptr, 0, &need, &count);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(EnumPrinterDriversA(nullptr, nullptr, 6, buf.data(), need, &need, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(reinterpret_cast<DRIVER_INFO_6A*>(buf.data())->pDependentFiles,
                 "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\SUB\\L.DLL");
    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, const_cast<char*>("Drv"), DPD_DELETE_ALL_FILES, 0));
    EXPECT_FALSE(fs::exists(Drivers() / "w32x86/3/SUB"));

    // Relative to the environment folder, where a queue of Windows 2000 put
    // the files: moved into the version folder, the emptied folder gone.
    for (const char* f : {"D.DLL", "D.PPD", "U.DLL"}) fs::copy_file(Drivers() / "w32x86/stage" / f, Drivers() / "w32x86" / f);
    fs::create_directories(Drivers() / "w32x86/SUB");
    rxtest::WriteFile((Drivers() / "w32x86/SUB/L.DLL").string(), "library 2000");
    // With the empty prefix the dependent file is passed as "SUB\L.DLL", relative to the
    // environment folder.
    ASSERT_TRUE(Add("Drv", "Windows NT x86", 3, "", APD_COPY_ALL_FILES, "SUB\\L.DLL")) << GetLastError();
    EXPECT_EQ(rxtest::ReadFile((Drivers() / "w32x86/3/SUB/L.DLL").string()), "library 2000");
    EXPECT_FALSE(fs::exists(Drivers() / "w32x86/SUB"));
    // The path would come out as plain L.DLL in the environment folder. The error is the one for a
    // bad parameter and not for a missing file, so the ".." itself is what gets refused.
    EXPECT_FALSE(Add("Bad", "Windows NT x86", 3, "", APD_COPY_ALL_FILES, "SUB\\..\\L.DLL"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The printers use version 3 of a driver: its NT 4.0 client driver
// (version 2) goes while they stay, version 3 does not; the deletion the
// installer binds by name takes the one version it names.
TEST_F(SpoolerDrivers, AClientDriverGoesWhileThePrintersUseTheDriver) {
    std::string stage = Stage("w32x86", {{"D.DLL", "driver"}, {"D.PPD", "data"}, {"U.DLL", "ui"}});
    ASSERT_TRUE(Add("Drv", "Windows NT x86", 3, stage, APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY)) << GetLastError();
    // Version 2 is added beside version 3 under the same name and environment, and does not
    // replace it. Both have to be present for the two deletions below.
    ASSERT_TRUE(Add("Drv", "Windows NT x86", 2, stage, APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY)) << GetLastError();
    ASSERT_TRUE(RxAddPrinter(u"P", u"Drv", u"C:\\out\\p.prn", nullptr));
    using Proc = BOOL (*)(LPSTR, LPSTR, LPSTR, DWORD, DWORD);
    HMODULE winspool = LoadLibraryW(u"winspool.drv");
    ASSERT_NE(winspool, nullptr);
    // The cast has to match the exported function's parameters, as the compiler cannot check a
    // function found by name.
    auto del = reinterpret_cast<Proc>(GetProcAddress(winspool, "DeletePrinterDriverExA"));
    ASSERT_NE(del, nullptr);
    char env[] = "Windows NT x86", name[] = "Drv";
    // The refusal is tried while version 2 is still there, so the version argument alone decides
    // between the two outcomes.
    EXPECT_FALSE(del(nullptr, env, name, DPD_DELETE_SPECIFIC_VERSION, 3));
    EXPECT_EQ(GetLastError(), ERROR_PRINTER_DRIVER_IN_USE);
    EXPECT_TRUE(del(nullptr, env, name, DPD_DELETE_SPECIFIC_VERSION, 2)) << GetLastError();
    EXPECT_EQ(Names(u"Windows NT x86", 3),
              std::vector<std::string>{"Drv|Windows NT x86|3|C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\D.DLL"});
    FreeLibrary(winspool);
}

// A kernel-mode driver (version 2) added from its files takes its
// companion table from its INI file: each [UMPD Module] key that names a
// renderer image of the driver, with the companion its value names among
// the driver's files; the table goes with the driver. A 2000/XP driver
// (version 3) with the same INI file has none.
TEST_F(SpoolerDrivers, AKernelModeDriverNamesItsCompanionsInItsIniFile) {
    // One key for each case. R5.DLL is plain, RX.DLL has spaces around the equals sign, GONE.DLL
    // is no file of the driver, D.DLL names a path, and R5B.DLL names a companion the driver
    // lacks. RX.DLL appears again under [FMRC Module] with F5.DLL, so reading the wrong section
    // would give F5.DLL instead of FX.DLL.
    const std::string ini = "[Model ID]\r\n[UMPD Module]\r\nR5.DLL=F5.DLL\r\nRX.DLL = FX.DLL\r\nGONE.DLL=F5.DLL\r\n"
                            "D.DLL=..\\F5.DLL\r\nR5B.DLL=ELSEWHERE.DLL\r\n[FMRC Module]\r\nRX.DLL=F5.DLL\r\n";
    std::string stage = Stage("w32x86", {{"D.DLL", "driver"}, {"D.PPD", "data"}, {"U.DLL", "ui"}, {"D.INI", ini},
                                         {"R5.DLL", "r5"}, {"RX.DLL", "rx"}, {"R5B.DLL", "r5b"}, {"F5.DLL", "f5"},
                                         {"FX.DLL", "fx"}});
    // This list makes the images, the companions and the INI file files of the driver. GONE.DLL
    // and ELSEWHERE.DLL are left out on purpose.
    const char* deps = "R5.DLL;RX.DLL;R5B.DLL;F5.DLL;FX.DLL;D.INI";
    ASSERT_TRUE(Add("Kernel", "Windows NT x86", 2, stage, APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY, deps))
        << GetLastError();
    ASSERT_TRUE(Add("User", "Windows NT x86", 3, stage, APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY, deps))
        << GetLastError();
    ASSERT_TRUE(RxAddPrinter(u"K", u"Kernel", u"C:\\out\\k.prn", nullptr));
    ASSERT_TRUE(RxAddPrinter(u"U", u"User", u"C:\\out\\u.prn", nullptr));
    // Asks for a companion through a printer, as the lookup takes a printer handle. Returns the
    // name found or "error" with the error number, so one string comparison covers both outcomes,
    // and a printer that does not open gives a text of its own.
    auto companion = [](const char16_t* printer, const char16_t* image) {
        HANDLE h = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return std::string("(no printer)");
        WCHAR name[64] = {};
        const BOOL found = RxGetDriverCompanion(h, image, name, 64);
        // Read before ClosePrinter, which may change the last error.
        const DWORD err = GetLastError();
        ClosePrinter(h);
        return found ? rx::ToUtf8(name) : "error " + std::to_string(err);
    };
    const std::string none = "error " + std::to_string(ERROR_NOT_FOUND);
    EXPECT_EQ(companion(u"K", u"R5.DLL"), "F5.DLL");
    // The key is written RX.DLL in the INI file, so names are matched without regard to case.
    EXPECT_EQ(companion(u"K", u"rx.dll"), "FX.DLL");
    EXPECT_EQ(companion(u"K", u"GONE.DLL"), none);  // not a file of the driver
    EXPECT_EQ(companion(u"K", u"D.DLL"), none);     // a path is no companion
    EXPECT_EQ(companion(u"K", u"R5B.DLL"), none);   // its companion is not a file of the driver
    EXPECT_EQ(companion(u"U", u"R5.DLL"), none);

    // The driver goes with its table: added again without the INI file, it
    // names no companion.
    ASSERT_TRUE(RxDeletePrinter(u"K"));
    char env[] = "Windows NT x86", name[] = "Kernel";
    // Possible only once printer K is gone, since a driver in use is refused.
    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, env, name, DPD_DELETE_UNUSED_FILES, 0)) << GetLastError();
    EXPECT_FALSE(fs::exists(Drivers() / "w32x86/2/D.INI"));
    {
        // Reads the table directly, because rows left behind by a deleted driver could no longer
        // be asked for through a printer. A count of 0 also shows that the version 3 driver, which
        // is still installed, never had any.
        rx::sql::Db db(rx::StatePath("spooler/spooler.db"), "");
        rx::sql::Stmt st(db, "SELECT count(*) FROM driver_companions");
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.Int(0), 0);
    }
}

// Covers monitors, print processors and the driver folder of each environment. Adding a name twice
// has to fail with the error of its own kind.
TEST_F(SpoolerDrivers, MonitorsProcessorsAndFolders) {
    MONITOR_INFO_2A m{const_cast<char*>("Lang Mon"), const_cast<char*>("Windows NT x86"),
                      const_cast<char*>("C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\stage\\LM.DLL")};
    // LM.DLL is not staged anywhere in this test, so adding a monitor does not depend on its file
    // being there.
    ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&m)));
    EXPECT_FALSE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&m)));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
    DWORD need = 0, count = 0;
    EnumMonitorsA(nullptr, 1, nullptr, 0, &need, &count);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(EnumMonitorsA(nullptr, 1, buf.data(), need, &need, &count));
    std::vector<std::string> names;
    // The names arrive sorted, which puts "Lang Mon" between "Internet Port" and "Local Port".
    for (DWORD i = 0; i < count; ++i) names.push_back(reinterpret_cast<MONITOR_INFO_1A*>(buf.data())[i].pName);
    // The standard monitors of a fresh store, and the one added.
    EXPECT_EQ(names, (std::vector<std::string>{"Dynamic Print Monitor", "Internet Port", "Lang Mon", "Local Port",
                                               "Standard TCP/IP Port"}));
    need = 0;
    EnumMonitorsA(nullptr, 2, nullptr, 0, &need, &count);
    std::vector<BYTE> buf2(need);
    ASSERT_TRUE(EnumMonitorsA(nullptr, 2, buf2.data(), need, &need, &count));
    std::map<std::string, std::string> dlls;
    for (DWORD i = 0; i < count; ++i) {
        auto& m = reinterpret_cast<MONITOR_INFO_2A*>(buf2.data())[i];
        dlls[m.pName] = m.pDLLName;
    }
    // The monitor was added with a full path, and only the file name is reported.
    EXPECT_EQ(dlls["Lang Mon"], "LM.DLL");
    EXPECT_EQ(dlls["Standard TCP/IP Port"], "tcpmon.dll");
    EXPECT_EQ(dlls["Dynamic Print Monitor"], "usbmon.dll");
    // Deletes by a lower-case spelling. The second attempt uses the spelling it was added with and
    // still finds nothing, so the entry is really gone.
    ASSERT_TRUE(DeleteMonitorA(nullptr, nullptr, const_cast<char*>("lang mon")));
    EXPECT_FALSE(DeleteMonitorA(nullptr, nullptr, const_cast<char*>("Lang Mon")));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINT_MONITOR);

    ASSERT_TRUE(AddPrintProcessorA(nullptr, nullptr, const_cast<char*>("pp.dll"), const_cast<char*>("Proc")));
    EXPECT_FALSE(AddPrintProcessorA(nullptr, nullptr, const_cast<char*>("pp.dll"), const_cast<char*>("Proc")));
    EXPECT_EQ(GetLastError(), ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED);

    struct Case {
        const char* env;
        const char* dir;
    } cases[] = {{nullptr, "w32x86"}, {"Windows x64", "x64"}, {"Windows 4.0", "win40"}};
    // A null environment gives the x86 folder. The folders have to exist after the call, although
    // this test stages no files in them.
    for (const auto& c : cases) {
        char dir[MAX_PATH];
        ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(c.env), 1, reinterpret_cast<LPBYTE>(dir),
                                               sizeof dir, &need));
        EXPECT_EQ(std::string(dir), std::string("C:\\WINDOWS\\system32\\spool\\drivers\\") + c.dir);
        EXPECT_TRUE(fs::is_directory(Drivers() / c.dir));
    }
    char small[8];
    EXPECT_FALSE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(small), sizeof small, &need));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The size needed for "C:\WINDOWS\system32\spool\drivers\w32x86": 40 characters and the NUL.
    EXPECT_EQ(need, 41u);
}

// The monitor list is kept between calls; whoever changes the store, this
// process, another process or another connection, the next call sees it,
// in both the ANSI and the wide form.
TEST_F(SpoolerDrivers, MonitorListFollowsChangesFromAnywhere) {
    // The two readers differ in level as well as in character type: this one lists names at level
    // 1, the wide one lists name and DLL at level 2. A change therefore has to reach both forms.
    auto namesA = [] {
        std::vector<std::string> out;
        DWORD need = 0, count = 0;
        EnumMonitorsA(nullptr, 1, nullptr, 0, &need, &count);
        std::vector<BYTE> buf(need);
        if (!EnumMonitorsA(nullptr, 1, buf.data(), need, &need, &count)) return out;
        for (DWORD i = 0; i < count; ++i) out.push_back(reinterpret_cast<MONITOR_INFO_1A*>(buf.data())[i].pName);
        return out;
    };
    auto namesW = [] {
        std::vector<std::string> out;
        DWORD need = 0, count = 0;
        EnumMonitorsW(nullptr, 2, nullptr, 0, &need, &count);
        std::vector<BYTE> buf(need);
        if (!EnumMonitorsW(nullptr, 2, buf.data(), need, &need, &count)) return out;
        for (DWORD i = 0; i < count; ++i) {
            const auto& m = reinterpret_cast<MONITOR_INFO_2W*>(buf.data())[i];
            out.push_back(rx::ToUtf8(m.pName) + "|" + rx::ToUtf8(m.pDLLName));
        }
        return out;
    };
    const std::vector<std::string> fresh = {"Dynamic Print Monitor", "Internet Port", "Local Port",
                                            "Standard TCP/IP Port"};
    // These first calls matter for what follows: they read the list before anything changes, so
    // that the later checks would catch an outdated copy.
    ASSERT_EQ(namesA(), fresh);
    ASSERT_EQ(namesW().size(), fresh.size());

    // Another process adds one.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit code. It leaves with _exit so that the exit handlers and
    // static destructors inherited from the test program do not run a second time.
    if (pid == 0) {
        MONITOR_INFO_2A m{const_cast<char*>("Child Mon"), const_cast<char*>("Windows NT x86"),
                          const_cast<char*>("CM.DLL")};
        _exit(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&m)) ? 0 : 1);
    }
    int status = 0;
    // Waiting makes sure the child has finished its change before the list is read again.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(namesA(), (std::vector<std::string>{"Child Mon", "Dynamic Print Monitor", "Internet Port",
                                                  "Local Port", "Standard TCP/IP Port"}));
    EXPECT_EQ(namesW().front(), "Child Mon|CM.DLL");

    // Another connection of this process renames its DLL and adds one.
    {
        rx::sql::Db db(rx::StatePath("spooler/spooler.db"), "");
        // Goes past the spooler's functions, so nothing in the process is told of the change. The
        // folded column holds the name in lower case, and an insert made this way has to supply
        // it.
        db.Write([&] {
            db.Exec("UPDATE monitors SET dll = 'CM2.DLL' WHERE folded = 'child mon'");
            db.Exec("INSERT INTO monitors(folded, name, environment, dll) "
                    "VALUES('b mon', 'B Mon', 'Windows NT x86', 'BM.DLL')");
        });
    }
    EXPECT_EQ(namesW()[0], "B Mon|BM.DLL");
    // The changed DLL name shows that an edited row is noticed, not just a row added or removed.
    // The four standard monitors and these two make the six below.
    EXPECT_EQ(namesW()[1], "Child Mon|CM2.DLL");
    EXPECT_EQ(namesA().size(), 6u);

    // This process's own changes.
    ASSERT_TRUE(DeleteMonitorA(nullptr, nullptr, const_cast<char*>("B Mon")));
    ASSERT_TRUE(DeleteMonitorA(nullptr, nullptr, const_cast<char*>("Child Mon")));
    EXPECT_EQ(namesA(), fresh);
    MONITOR_INFO_2A m{const_cast<char*>("Own Mon"), const_cast<char*>("Windows NT x86"), const_cast<char*>("OM.DLL")};
    ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&m)));
    // Index 3 follows from the sorting: Dynamic, Internet, Local, Own, Standard.
    EXPECT_EQ(namesW()[3], "Own Mon|OM.DLL");
    EXPECT_EQ(namesA()[3], "Own Mon");
}

// Takes a driver package through upload into the store, installation and removal. These calls
// return 0 for success, the opposite of the BOOL functions above.
TEST_F(SpoolerDrivers, DriverStorePackages) {
    // The host folder behind D:\pkg. Each file's content is its own name, which makes a copied
    // file easy to recognize.
    const fs::path pkg = fs::path(root_.path()) / "drive_d/pkg";
    fs::create_directories(pkg / "files");
    for (const char* f : {"D.DLL", "D.PPD", "U.DLL", "X.INI"}) rxtest::WriteFile((pkg / "files" / f).string(), f);
    // Gives the INF text CR LF line ends, so that it can be written below with plain line feeds.
    auto dos = [](std::string t) {
        std::string o;
        for (char c : t) o += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return o;
    };
    // The model "Store Drv" leads to section Sec, whose CopyFiles names the list in Files. The
    // sources lie in the \files folder of disk 1, and directory 66000 is the printer driver
    // directory.
    std::string inf = "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\nProvider=Maker\nDriverVer=01/02/2007,1.2.3.4\n"
                      "[Manufacturer]\nMaker=Models,NTx86\n[Models.NTx86]\n\"Store Drv\"=Sec,USBPRINT\\Store1\n"
                      "[Sec]\nCopyFiles=Files\nDriverFile=D.DLL\nDataFile=D.PPD\nConfigFile=U.DLL\n"
                      "[Files]\nD.DLL\nD.PPD\nU.DLL\nX.INI\n[DestinationDirs]\nDefaultDestDir=66000\n"
                      "[SourceDisksNames]\n1=\"Disk\",,,\\files\n[SourceDisksFiles]\nD.DLL=1\nD.PPD=1\nU.DLL=1\nX.INI=1\n";
    rxtest::WriteFile((pkg / "store.inf").string(), dos(inf));
    char stored[MAX_PATH];
    ULONG size = MAX_PATH;
    // size is the room in stored on entry and is written by the call, which is why it is set again
    // before the next upload.
    ASSERT_EQ(UploadPrinterDriverPackageA(nullptr, "D:\\pkg\\store.inf", "Windows NT x86", UPDP_UPLOAD_ALWAYS, nullptr,
                                          stored, &size),
              0);
    // The upload is given a DOS path, but the stored path is used here as a host path. The package
    // has a folder of its own directly below driverstore, with its files sub-folder kept.
    const fs::path dir = fs::path(stored).parent_path();
    EXPECT_EQ(dir.parent_path(), fs::path(root_.path()) / "driverstore");
    EXPECT_EQ(rxtest::ReadFile((dir / "files/X.INI").string()), "X.INI");
    ASSERT_EQ(InstallPrinterDriverFromPackageA(nullptr, stored, "Store Drv", "Windows NT x86", IPDFP_COPY_ALL_FILES), 0);
    EXPECT_EQ(rxtest::ReadFile((Drivers() / "w32x86/3/X.INI").string()), "X.INI");
    auto names = Names(u"Windows NT x86", 3);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].substr(0, 9), "Store Drv");
    // Only packages of the store are installed or removed.
    EXPECT_NE(InstallPrinterDriverFromPackageA(nullptr, "D:\\pkg\\store.inf", "Store Drv", nullptr, 0), 0);
    EXPECT_NE(DeletePrinterDriverPackageA(nullptr, "D:\\pkg\\store.inf", nullptr), 0);
    EXPECT_NE(InstallPrinterDriverFromPackageA(nullptr, stored, "No Such Model", nullptr, 0), 0);
    // The driver installed from the package is still registered at this point, and the package can
    // be removed all the same. Only the stored copy goes; the source on drive D stays.
    EXPECT_EQ(DeletePrinterDriverPackageA(nullptr, stored, nullptr), 0);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::exists(pkg / "store.inf"));

    // A package whose files leave their folder is not stored at all.
    std::string bad = inf;
    // The replaced text is 7 characters long and occurs only in [SourceDisksFiles]. The added
    // folder goes up two levels from files, so X.INI would be looked for outside the package.
    bad.replace(bad.find("X.INI=1"), 7, "X.INI=1,..\\..");
    rxtest::WriteFile((pkg / "store.inf").string(), dos(bad));
    size = MAX_PATH;
    // The HRESULT form of Win32 error 13, ERROR_INVALID_DATA.
    EXPECT_EQ(UploadPrinterDriverPackageA(nullptr, "D:\\pkg\\store.inf", nullptr, 0, nullptr, stored, &size),
              static_cast<HRESULT>(0x8007000Du));
    // The first package was deleted above, so an empty folder means that the refused upload left
    // nothing behind, not even a partly filled folder.
    EXPECT_TRUE(fs::is_empty(fs::path(root_.path()) / "driverstore"));
}

TEST_F(SpoolerDrivers, AStoreOfTheEarlierBuildKeepsItsDrivers) {
    {
        // The store as the build before driver environments wrote it.
        rx::sql::Db db(rx::StatePath("spooler/spooler.db"),
                       "CREATE TABLE IF NOT EXISTS drivers(folded TEXT PRIMARY KEY, name TEXT NOT NULL, driver_file TEXT NOT NULL, "
                       "data_file TEXT NOT NULL, config_file TEXT NOT NULL);"
                       "INSERT OR IGNORE INTO drivers VALUES('old drv', 'Old Drv', 'RUVA6G2.DLL', 'RUVA6G2.PPD', 'RUVA6U2.DLL');");
    }
    // The old row has no environment or version and only bare file names. It is expected to appear
    // as an x86 driver of version 3, with the driver file placed in that version folder. The block
    // above closes its connection before this first spooler call.
    EXPECT_EQ(Names(u"Windows NT x86", 3), std::vector<std::string>{
                  "Old Drv|Windows NT x86|3|C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RUVA6G2.DLL"});
    // The migrated driver is found by a lower-case name, so it can be used for a printer like any
    // other.
    EXPECT_TRUE(RxAddPrinter(u"P", u"old drv", u"C:\\out\\p.prn", nullptr));
}

}  // namespace
