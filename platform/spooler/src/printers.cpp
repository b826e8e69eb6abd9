// Printers and drivers: opening, the info records and the platform calls
// that set the store up.
#include <unistd.h>

#include "rx/paths.h"
#include "rx/losses.h"
#include "rx/persons.h"
#include "rx/wstr.h"
#include "spooler.h"

using namespace rx::spool;
namespace sql = rx::sql;

namespace {

// Both limits count UTF-16 units without the ending zero.
constexpr size_t kMaxPrinterName = 220;
constexpr size_t kMaxName = 260;
constexpr char16_t kEnvironment[] = u"Windows NT x86";

// Besides control characters this bars the backslash, which would let a local name look like
// "\\server\share", and the comma, which separates the parts of the level 1 description in
// GetPrinterW. RxAddPrinter and a rename through SetPrinterW both check names here.
bool ValidPrinterName(std::u16string_view n) {
    if (n.empty() || n.size() > kMaxPrinterName) return false;
    for (char16_t c : n)
        if (c == u'\\' || c == u',' || c < 0x20) return false;
    return true;
}

// The file-name part of a driver file given as a name or a path.
std::u16string FileName(std::u16string_view p) {
    size_t slash = p.find_last_of(u"\\/");
    std::u16string f(slash == std::u16string_view::npos ? p : p.substr(slash + 1));
    // A dot name would point at a folder once it is joined to the driver directory. It becomes
    // empty, which RxAddPrinterDriver refuses.
    if (f == u"." || f == u"..") f.clear();
    return f;
}

// Turns the access asked for at opening into the bits that later calls test on the handle. Generic
// bits add printer rights and stay set themselves: 0x80000000 becomes 0x80000008. Null defaults or
// a request of 0 end as plain PRINTER_ACCESS_USE, so a handle always has at least that, but
// administering must be asked for.
DWORD AccessOf(const PRINTER_DEFAULTSW* d) {
    DWORD a = d ? d->DesiredAccess : 0;
    if (a & 0x10000000u) a |= PRINTER_ALL_ACCESS;  // GENERIC_ALL
    if (a & 0x40000000u) a |= PRINTER_ACCESS_USE;  // GENERIC_WRITE
    if (a & 0x80000000u) a |= PRINTER_ACCESS_USE;  // GENERIC_READ
    if ((a & (PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER)) == 0) a |= PRINTER_ACCESS_USE;
    return a;
}

// The printer's name and its driver's configuration file, as the spooler
// keeps them.
bool PrinterAndConfigFile(HANDLE hPrinter, std::u16string& printer, std::u16string& configFile) {
    // The lock covers only the lookup and the results are copies, so the caller can go on to call
    // the driver without holding the spooler's mu.
    Spooler& sp = Instance();
    std::lock_guard lock(sp.mu);
    auto h = sp.Find(hPrinter);
    // Each lookup runs only if the one before it found something. An unknown handle, a printer
    // that is gone and a missing driver therefore all end in the single test of d, and the outputs
    // stay untouched.
    auto p = h ? sp.Printer(h->printer) : std::nullopt;
    auto d = p ? sp.Driver(p->driver) : std::nullopt;
    if (!d) return false;
    const Environment* env = FindEnvironment(d->environment);
    printer = p->name;
    // With an unknown environment there is no folder to name, so the bare file name is passed on.
    configFile = env ? VersionDirectoryW(*env, d->version) + u"\\" + d->configFile : d->configFile;
    return true;
}

}  // namespace

namespace rx::spool {

DWORD StoreDriverDefaultDevmode(std::u16string_view printerName, std::u16string_view configFile) {
    auto dm = DriverDevmode(printerName, configFile, nullptr);
    // A driver without a default of its own is no error: the column stays NULL and the printer is
    // still made.
    if (!dm || dm->empty()) return ERROR_SUCCESS;
    return GuardCode([&]() -> DWORD {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        sp.Database().Write([&] {
            // The NULL test keeps a DEVMODE that is already there, for example one the driver
            // stored while it handled its initialise event. It also relies on "none" being written
            // as NULL and not as an empty blob.
            sql::Stmt st(sp.Database(), "UPDATE printers SET devmode = ? WHERE folded = ? AND devmode IS NULL");
            st.BindBlob(1, dm->data(), dm->size()).Bind(2, rx::sql::Fold(printerName)).Run();
        });
        return ERROR_SUCCESS;
    });
}

DWORD MakePrinter(std::u16string_view name, const std::function<DWORD(bool& added, std::u16string& configFile)>& row,
                  bool storeDefault, HANDLE* opened) {
    // Cleared before anything can fail, so the caller never reads an old handle after an error.
    if (opened) *opened = nullptr;
    Spooler& sp = Instance();
    // Held throughout: the driver's own calls (this thread) take it again,
    // and no other thread joins the transaction meanwhile.
    std::lock_guard lock(sp.mu);
    // This and h live outside the guarded body because the clean-up after a failure needs them,
    // even when the body was left by an exception.
    bool added = false;
    HANDLE h = nullptr;
    const DWORD rc = GuardCode([&]() -> DWORD {
        sql::Db& db = sp.Database();
        // From here to EndHeld the row, the driver's own writes and the default DEVMODE form one
        // transaction, which is kept or dropped whole.
        db.BeginHeld();
        DWORD e = ERROR_SUCCESS;
        // Set just before EndHeld is called, so that if EndHeld itself throws, the handler below
        // does not end the transaction a second time.
        bool ended = false;
        try {
            std::u16string configFile;
            e = db.Write([&] { return row(added, configFile); });
            // A new printer is introduced to its printer-interface library,
            // which writes its stored defaults; a printer that existed keeps
            // its data.
            // What a printer of the same name that went left in the
            // registry (its removal cut short) is not the new one's.
            if (e == ERROR_SUCCESS && added) {
                // This must come before the initialise event. The driver writes its fresh data
                // under the same registry key, and clearing the leftovers afterwards would remove
                // that too.
                sql::Stmt gone(db, "DELETE FROM departed_printers WHERE folded = ?");
                gone.Bind(1, sql::Fold(name)).Run();
                // The change count belongs to the DELETE just run. It is above zero only if the
                // name was still written down as departed, so otherwise the registry is left
                // alone.
                if (sqlite3_changes(db.get()) > 0) DeletePrinterData(name);
                SendPrinterEvent(name, configFile, PRINTER_EVENT_INITIALIZE);
            }
            // Runs after the event, when the driver has had its chance to set the printer up, and
            // for an existing printer as well if the caller asked for the default.
            if (e == ERROR_SUCCESS && storeDefault) e = StoreDriverDefaultDevmode(name, configFile);
            if (e == ERROR_SUCCESS && opened) {
                // The handle is opened while the transaction can still be undone, so a failed open
                // also takes the printer back.
                PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
                // OpenPrinterW wants a writable, zero-terminated string, and a string_view
                // promises neither.
                std::u16string n(name);
                if (!OpenPrinterW(n.data(), &h, &all)) e = GetLastError();
            }
            // A write of the driver's that failed (a full disk) may have
            // ended the transaction: the printer is then not whole.
            if (e == ERROR_SUCCESS && sqlite3_get_autocommit(db.get())) e = ERROR_WRITE_FAULT;
            ended = true;
            db.EndHeld(e == ERROR_SUCCESS);
        } catch (...) {
            if (!ended) db.EndHeld(false);
            throw;
        }
        return e;
    });
    if (rc != ERROR_SUCCESS) {
        // The handle refers to a row that was not committed, so it is taken out of the table and
        // never reaches the caller.
        if (h) sp.Remove(h);
        // What the driver wrote of a new printer outside the store goes with it.
        if (added) DeletePrinterData(name);
        return rc;
    }
    if (opened) *opened = h;
    // The printer is committed by now, so the result is ignored on purpose: failing to note its
    // port and driver in the registry must not turn a finished call into an error. The row is read
    // again to record what was really stored.
    GuardCode([&]() -> DWORD {
        if (auto p = sp.PrinterByName(name)) RecordPrinterPlace(*p);
        return ERROR_SUCCESS;
    });
    return ERROR_SUCCESS;
}

}  // namespace rx::spool

BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSW pDefault) {
    if (!phPrinter) return Fail(ERROR_INVALID_PARAMETER);
    *phPrinter = nullptr;
    return Guard([&]() -> BOOL {
        if (!pPrinterName || !*pPrinterName) return Fail(ERROR_INVALID_PRINTER_NAME);
        auto h = std::make_shared<Handle>();
        h->access = AccessOf(pDefault);
        // The DEVMODE is copied into the handle before the spooler's lock is taken, and one with
        // implausible sizes fails the open before any lookup.
        if (pDefault && pDefault->pDevMode) {
            auto dm = DevmodeBytes(pDefault->pDevMode);
            if (!dm) return Fail(ERROR_INVALID_PARAMETER);
            h->devmode = std::move(*dm);
        }
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        // A stopped service is reported before the name is looked up, so even an unknown printer
        // gives RPC_S_SERVER_UNAVAILABLE then.
        if (sp.Stopped()) return Fail(RPC_S_SERVER_UNAVAILABLE);
        auto p = sp.PrinterByName(View(pPrinterName));
        if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
        // The handle keeps the row's id, not the name, so it stays good when the printer is
        // renamed or added again under the same name.
        h->printer = p->id;
        *phPrinter = sp.Add(std::move(h));
        return TRUE;
    });
}

BOOL ClosePrinter(HANDLE hPrinter) {
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::shared_ptr<Handle> h;
        bool sameRoot = false;
        {
            // The spooler's lock ends with this block because a Handle's mu must be taken before
            // it, never after. FinishJob also has to run without it.
            std::lock_guard lock(sp.mu);
            // Find gives null for a handle of another state root, and this has to be asked before
            // Remove, after which the handle is unknown in any case.
            sameRoot = sp.Find(hPrinter) != nullptr;
            h = sp.Remove(hPrinter);
        }
        if (!h) return Fail(ERROR_INVALID_HANDLE);
        // The companion's document is ended before the job is, and before this handle's mu is
        // taken.
        ReleaseCompanion(*h);
        std::lock_guard<std::mutex> hl(h->mu);
        // A handle whose document was already ended, or that never started one, has nothing left
        // to deliver.
        if (!h->job) return TRUE;
        if (!sameRoot) {
            DiscardJob(*h, false);  // its store is gone with the old state root
            return TRUE;
        }
        return FinishJob(*h);
    });
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h) return Fail(ERROR_INVALID_HANDLE);
        auto p = sp.Printer(h->printer);
        if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
        if (Level == 1) {
            return PackInto(pPrinter, cbBuf, pcbNeeded, [&](LPBYTE buf) {
                PRINTER_INFO_1W info{};
                // Strings and blobs are laid out behind the fixed record, so its size is the
                // starting offset. PackInto runs this body twice, first with a null buf to
                // measure. The record is built in a local, so both passes take the same steps and
                // only the second one copies.
                Packer pk(buf, sizeof info);
                info.Flags = PRINTER_ENUM_ICON8;
                // The three parts are joined by commas, for example "Office,PS Driver,Room 2". An
                // empty location leaves a comma at the end.
                info.pDescription = pk.Str(p->name + u"," + p->driver + u"," + p->location);
                info.pName = pk.Str(p->name);
                info.pComment = pk.Str(p->comment);
                if (buf) std::memcpy(buf, &info, sizeof info);
                return pk.size();
            });
        }
        if (Level == 8 || Level == 9) {
            // Level 8 reads the printer's own default and level 9 the current user's. If there is
            // none, Blob gives a null pointer and the call still succeeds with pDevMode null.
            const std::vector<BYTE> dm = Level == 8 ? p->devmode : UserDevmode(sp, p->id);
            return PackInto(pPrinter, cbBuf, pcbNeeded, [&](LPBYTE buf) {
                PRINTER_INFO_8W info{};  // the same record as PRINTER_INFO_9W
                Packer pk(buf, sizeof info);
                info.pDevMode = reinterpret_cast<LPDEVMODEW>(pk.Blob(dm));
                if (buf) std::memcpy(buf, &info, sizeof info);
                return pk.size();
            });
        }
        if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
        // Changes only this copy of the row: the caller sees the user's preferences in place of
        // the printer's default, and the store is not touched.
        UseUserDevmode(sp, *p);
        // Counted once, ahead of the packing. Jobs marked finished keep their rows but are left
        // out of cJobs.
        sql::Stmt jobs(sp.Database(), "SELECT count(*) FROM jobs WHERE printer = ? AND finished = 0");
        jobs.Bind(1, p->id);
        DWORD cJobs = jobs.Step() ? static_cast<DWORD>(jobs.Int(0)) : 0;
        return PackInto(pPrinter, cbBuf, pcbNeeded, [&](LPBYTE buf) {
            PRINTER_INFO_2W info{};
            Packer pk(buf, sizeof info);
            info.pServerName = nullptr;
            info.pPrinterName = pk.Str(p->name);
            info.pShareName = pk.Str(p->share);
            info.pPortName = pk.Str(p->port);
            info.pDriverName = pk.Str(p->driver);
            info.pComment = pk.Str(p->comment);
            info.pLocation = pk.Str(p->location);
            info.pDevMode = reinterpret_cast<LPDEVMODEW>(pk.Blob(p->devmode));
            info.pSepFile = pk.Str(u"");
            info.pPrintProcessor = pk.Str(u"winprint");
            info.pDatatype = pk.Str(u"RAW");
            info.pParameters = pk.Str(u"");
            info.pSecurityDescriptor = nullptr;
            info.Attributes = p->attributes;
            info.Priority = 1;
            info.DefaultPriority = 1;
            info.Status = 0;
            info.cJobs = cJobs;
            if (buf) std::memcpy(buf, &info, sizeof info);
            return pk.size();
        });
    });
}

BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    // A DEVMODE of another version or size of the driver (an older driver's,
    // the NT 4.0 driver's) is converted into the printer's driver's own
    // (DrvConvertDevMode), outside the spooler's lock: the driver opens the
    // printer.
    std::optional<std::vector<BYTE>> converted;
    const DEVMODEW* givenDevmode = nullptr;
    if (pPrinter && (Level == 2 || Level == 8 || Level == 9)) {
        if (Level == 2) {
            // Copied out of the caller's byte buffer, so nothing is assumed about its alignment.
            PRINTER_INFO_2W given;
            std::memcpy(&given, pPrinter, sizeof given);
            givenDevmode = given.pDevMode;
        } else {
            PRINTER_INFO_8W given;  // the same record as PRINTER_INFO_9W
            std::memcpy(&given, pPrinter, sizeof given);
            givenDevmode = given.pDevMode;
        }
        // Only a DEVMODE with plausible sizes reaches the driver. An implausible one is skipped
        // here and refused further down, where the error is set. If the handle is unknown or the
        // driver declines, converted stays empty and the DEVMODE is stored as given.
        if (givenDevmode && DevmodeBytes(givenDevmode)) {
            std::u16string printer, configFile;
            if (PrinterAndConfigFile(hPrinter, printer, configFile))
                converted = DriverDevmode(printer, configFile, givenDevmode);
        }
    }
    if (Level == 8 || Level == 9) {
        const BOOL stored = Guard([&]() -> BOOL {
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            auto h = sp.Find(hPrinter);
            // A printer id of 0 means that the handle stands for no row of this store.
            if (!h || !h->printer) return Fail(ERROR_INVALID_HANDLE);
            // The global default is the administrator's; a user's own
            // DEVMODE is the user's.
            if (Level == 8 && !(h->access & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
            // Level 8 must bring a DEVMODE. Level 9 may carry a null one in its record, since
            // StoreUserDevmode takes empty bytes as the order to remove the user's own.
            if (!pPrinter || (Level == 8 && !givenDevmode)) return Fail(ERROR_INVALID_PARAMETER);
            std::optional<std::vector<BYTE>> dm = DevmodeBytes(givenDevmode);
            if (!dm) return Fail(ERROR_INVALID_PARAMETER);
            if (converted) dm = std::move(converted);
            return sp.Database().Write([&]() -> BOOL {
                // The row is looked up inside the write because the printer may have been deleted
                // while this handle stayed open.
                auto p = sp.Printer(h->printer);
                if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
                if (Level == 9) {
                    StoreUserDevmode(sp, p->id, *dm);
                    return TRUE;
                }
                sql::Stmt st(sp.Database(), "UPDATE printers SET devmode = ? WHERE id = ?");
                st.BindBlob(1, dm->data(), dm->size()).Bind(2, p->id).Run();
                return TRUE;
            });
        });
        // The person kept their printing preferences again: what went of
        // theirs with a spooler's store lost is made good.
        if (stored && Level == 9 && givenDevmode) rx::MadeGood("preferences", rx::LossScope::OfPerson(rx::UserName()));
        return stored;
    }
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h) return Fail(ERROR_INVALID_HANDLE);
        // Access is tested before the level and the buffer, so a handle without administer rights
        // gets ERROR_ACCESS_DENIED whatever else is wrong.
        if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
        if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
        if (!pPrinter) return Fail(ERROR_INVALID_PARAMETER);
        // The record is merged into the stored row. A null name, driver, port, share, comment,
        // location or DEVMODE keeps the old value, and so does an empty name, driver or port.
        // Empty text for share, comment or location clears it.
        PRINTER_INFO_2W info;
        std::memcpy(&info, pPrinter, sizeof info);
        std::u16string renamedFrom;
        return sp.Database().Write([&]() -> BOOL {
            auto p = sp.Printer(h->printer);
            if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
            if (info.pPrinterName && *info.pPrinterName) {
                std::u16string_view name = View(info.pPrinterName);
                if (!ValidPrinterName(name)) return Fail(ERROR_INVALID_PRINTER_NAME);
                auto other = sp.PrinterByName(name);
                // Finding the printer itself is no conflict. This is what lets a rename change
                // only the case: "office" to "Office" folds to the same key and finds the same id.
                if (other && other->id != p->id) return Fail(ERROR_PRINTER_ALREADY_EXISTS);
                if (name != p->name) MovePrinterData(p->name, name);
                renamedFrom = p->name;
                p->name = name;
            }
            if (info.pDriverName && *info.pDriverName) {
                auto d = sp.Driver(View(info.pDriverName));
                if (!d) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
                // Stores the name as the driver's row spells it, not as the caller typed it.
                p->driver = d->name;
            }
            if (info.pPortName && *info.pPortName) {
                if (!KnownPort(sp, View(info.pPortName))) return Fail(ERROR_UNKNOWN_PORT);
                p->port = View(info.pPortName);
            }
            if (info.pShareName) p->share = View(info.pShareName);
            // Tested after the share name was merged, so a caller may set the shared flag alone
            // when a name is already stored.
            if ((info.Attributes & PRINTER_ATTRIBUTE_SHARED) && p->share.empty()) return Fail(ERROR_INVALID_SHARENAME);
            if (info.pComment) p->comment = View(info.pComment);
            if (info.pLocation) p->location = View(info.pLocation);
            if (info.pDevMode) {
                auto dm = DevmodeBytes(info.pDevMode);
                if (!dm) return Fail(ERROR_INVALID_PARAMETER);
                p->devmode = converted ? std::move(*converted) : std::move(*dm);
            }
            sql::Stmt st(sp.Database(),
                         "UPDATE printers SET folded = ?, name = ?, driver = ?, port = ?, comment = ?, location = ?, "
                         "devmode = ?, attributes = ?, share_name = ? WHERE id = ?");
            // The folded name is what lookups use, so it has to be written together with the
            // display name.
            st.Bind(1, rx::sql::Fold(p->name)).Bind(2, rx::ToUtf8(p->name)).Bind(3, rx::ToUtf8(p->driver));
            st.Bind(4, rx::ToUtf8(p->port)).Bind(5, rx::ToUtf8(p->comment)).Bind(6, rx::ToUtf8(p->location));
            // No DEVMODE is stored as NULL, the form StoreDriverDefaultDevmode looks for.
            if (p->devmode.empty())
                st.BindNull(7);
            else
                st.BindBlob(7, p->devmode.data(), p->devmode.size());
            // Attributes have no "leave as is" value: the given flags replace the stored ones
            // whole, and 0 clears them all.
            st.Bind(8, info.Attributes).Bind(9, rx::ToUtf8(p->share)).Bind(10, p->id).Run();
            // renamedFrom is also filled when the record merely repeats the current name, hence
            // the comparison.
            if (!renamedFrom.empty() && renamedFrom != p->name) KeepDefaultAcrossRename(renamedFrom, p->name, p->port);
            RecordPrinterPlace(*p);
            return TRUE;
        });
    });
}

BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
    if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
    return Guard([&]() -> BOOL {
        // Null and empty mean the one environment answered for here. Any other gets the same error
        // as a missing driver.
        if (pEnvironment && *pEnvironment && !rx::WIEquals(View(pEnvironment), kEnvironment))
            return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h) return Fail(ERROR_INVALID_HANDLE);
        auto p = sp.Printer(h->printer);
        if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
        auto d = sp.Driver(p->driver);
        if (!d) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
        if (Level == 1) {
            return PackInto(pDriverInfo, cbBuf, pcbNeeded, [&](LPBYTE buf) {
                DRIVER_INFO_1W info{};
                Packer pk(buf, sizeof info);
                info.pName = pk.Str(d->name);
                if (buf) std::memcpy(buf, &info, sizeof info);
                return pk.size();
            });
        }
        if (Level != 2 && Level != 3) return Fail(ERROR_INVALID_LEVEL);
        // Level 3 adds the help file, the dependent files (full paths, as
        // level 2 gives the driver's own), the monitor and the data type.
        return PackInto(pDriverInfo, cbBuf, pcbNeeded, [&](LPBYTE buf) {
            DRIVER_INFO_3W info{};
            // The fixed part must match the level: a level 2 caller's strings start right after
            // the shorter record. The level 2 fields are the leading ones of level 3, so one local
            // record serves both and only its first part is copied out.
            Packer pk(buf, Level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W));
            const std::u16string dir = VersionDirectoryW(*FindEnvironment(d->environment), d->version) + u"\\";
            // An empty name stays empty. Joined to the folder, it would look like a file whose
            // path is the folder itself.
            auto full = [&](const std::u16string& f) { return f.empty() ? f : dir + f; };
            info.cVersion = d->version;
            info.pName = pk.Str(d->name);
            info.pEnvironment = pk.Str(d->environment);
            info.pDriverPath = pk.Str(dir + d->driverFile);
            info.pDataFile = pk.Str(dir + d->dataFile);
            info.pConfigFile = pk.Str(dir + d->configFile);
            if (Level == 3) {
                info.pHelpFile = pk.Str(full(d->helpFile));
                std::vector<std::u16string> deps;
                for (const std::u16string& f : d->dependentFiles) deps.push_back(full(f));
                info.pDependentFiles = pk.Multi(deps);
                info.pMonitorName = pk.Str(d->monitor);
                info.pDefaultDataType = pk.Str(d->datatype);
            }
            if (buf) std::memcpy(buf, &info, Level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W));
            return pk.size();
        });
    });
}

// ---- platform calls ----------------------------------------------------------

BOOL RxAddPrinterDriver(LPCWSTR name, LPCWSTR driverFile, LPCWSTR dataFile, LPCWSTR configFile) {
    return Guard([&]() -> BOOL {
        std::u16string_view n = View(name);
        // View turns null into an empty view, so a null name is refused here too. The same holds
        // for the three files through FileName.
        if (n.empty() || n.size() > kMaxName) return Fail(ERROR_INVALID_PARAMETER);
        std::u16string files[3] = {FileName(View(driverFile)), FileName(View(dataFile)), FileName(View(configFile))};
        for (const auto& f : files)
            if (f.empty() || f.size() > kMaxName) return Fail(ERROR_INVALID_PARAMETER);
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        // Environment and version keep the defaults of DriverRow, "Windows NT x86" and 3. They
        // decide the folder in which the driver's files are later looked for.
        DriverRow d;
        d.name = n;
        d.driverFile = files[0];
        d.dataFile = files[1];
        d.configFile = files[2];
        sp.Database().Write([&] { StoreDriver(sp.Database(), d); });
        return TRUE;
    });
}

BOOL RxAddPrinter(LPCWSTR printerName, LPCWSTR driverName, LPCWSTR portName, const DEVMODEW* pDevMode) {
    return Guard([&]() -> BOOL {
        std::u16string_view name = View(printerName);
        if (!ValidPrinterName(name)) return Fail(ERROR_INVALID_PRINTER_NAME);
        // Empty bytes stand for "none given". They make the row's devmode NULL and, through
        // storeDefault, have MakePrinter ask the driver for its default.
        auto dm = DevmodeBytes(pDevMode);
        if (!dm) return Fail(ERROR_INVALID_PARAMETER);
        Spooler& sp = Instance();
        // A printer given no DEVMODE takes the driver's default. One that
        // cannot be stored (a full disk) fails the call, and a new printer
        // is not made.
        const DWORD e = MakePrinter(
            name,
            [&](bool& added, std::u16string& configFile) -> DWORD {
                // This body runs under MakePrinter's lock and inside its transaction, so each
                // refusal returned here leaves the store as it was.
                if (!KnownPort(sp, View(portName))) return ERROR_UNKNOWN_PORT;
                auto d = sp.Driver(View(driverName));
                if (!d) return ERROR_UNKNOWN_PRINTER_DRIVER;
                // Has to be asked before the INSERT, after which the name is always found. The
                // answer decides whether the driver gets its initialise event and whether a
                // failure deletes the printer's registry data.
                added = !sp.PrinterByName(name);
                const Environment* env = FindEnvironment(d->environment);
                configFile = env ? VersionDirectoryW(*env, d->version) + u"\\" + d->configFile : d->configFile;
                // A printer that exists keeps its id (open handles stay
                // valid), its printer data and its jobs.
                sql::Stmt st(sp.Database(),
                             "INSERT INTO printers(folded, name, driver, port, devmode) VALUES(?, ?, ?, ?, ?) "
                             "ON CONFLICT(folded) DO UPDATE SET name = excluded.name, driver = excluded.driver, "
                             "port = excluded.port, devmode = excluded.devmode");
                st.Bind(1, rx::sql::Fold(name)).Bind(2, rx::ToUtf8(name)).Bind(3, rx::ToUtf8(d->name));
                st.Bind(4, rx::ToUtf8(View(portName)));
                // On a conflict this value replaces the stored one as well, so adding an existing
                // printer again without a DEVMODE resets it to the driver's default.
                if (dm->empty())
                    st.BindNull(5);
                else
                    st.BindBlob(5, dm->data(), dm->size());
                st.Run();
                return ERROR_SUCCESS;
            },
            dm->empty(), nullptr);
        return e == ERROR_SUCCESS ? TRUE : Fail(e);
    });
}

BOOL RxGetPrinterPortW(LPCWSTR printerName, LPWSTR port, DWORD cchPort) {
    if (!printerName || !port || !cchPort) return Fail(ERROR_INVALID_PARAMETER);
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        auto p = sp.PrinterByName(View(printerName));
        if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
        // Equality fails too, because the ending zero needs a place: "LPT1:" has 5 units and wants
        // a cchPort of at least 6. The size needed is not reported.
        if (p->port.size() >= cchPort) return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::copy(p->port.begin(), p->port.end(), port);
        port[p->port.size()] = u'\0';
        return TRUE;
    });
}

BOOL RxDeletePrinter(LPCWSTR printerName) {
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        sql::Db& db = sp.Database();
        if (!db.Write([&]() -> BOOL {
                auto p = sp.PrinterByName(View(printerName));
                if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
                // Finished jobs are read as well, so a spool file one of them left goes with the
                // printer.
                sql::Stmt jobs(db, "SELECT id, spool, finished FROM jobs WHERE printer = ?");
                jobs.Bind(1, p->id);
                // A job in progress in this process is only marked as cancelled, since its handle
                // still uses the file. For the others the file is unlinked unless a living process
                // holds it.
                while (jobs.Step()) {
                    DWORD id = static_cast<DWORD>(jobs.Int(0));
                    if (auto live = sp.Active(id))
                        live->cancelled = true;  // its handle drops it at the end of the document
                    else if (!SpoolFileHeld(jobs.Text(1)))  // another process's job ends as this one's
                        ::unlink(jobs.Text(1).c_str());
                }
                RemovePrinterRow(db, *p);
                return TRUE;
            }))
            return FALSE;
        // Must follow the commit: the registry is outside the transaction, and clearing it earlier
        // could strip a printer whose deletion was then rolled back.
        FinishDepartedPrinters(db);
        return TRUE;
    });
}

BOOL RxGetLastDelivery(LPCWSTR printerName, LPWSTR target, DWORD cchTarget, ULONGLONG* bytes) {
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        sql::Stmt st(sp.Database(), "SELECT last_target, last_bytes FROM printers WHERE folded = ?");
        st.Bind(1, rx::sql::Fold(View(printerName)));
        if (!st.Step()) return Fail(ERROR_INVALID_PRINTER_NAME);
        // The printer exists but has no delivery recorded, which callers can tell from an unknown
        // name by the error.
        if (st.IsNull(0)) return Fail(ERROR_FILE_NOT_FOUND);
        std::u16string t = rx::FromUtf8(st.Text(0));
        // Either output may be null, so a caller can ask for the byte count alone and never meet
        // the buffer check.
        if (target) {
            if (cchTarget <= t.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
            rx::WCopy(target, cchTarget, t);
        }
        if (bytes) *bytes = static_cast<ULONGLONG>(st.Int(1));
        return TRUE;
    });
}

BOOL RxEnumUserDevmodesW(HANDLE hPrinter, LPBYTE pBuf, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h || !h->printer) return Fail(ERROR_INVALID_HANDLE);
        if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
        auto p = sp.Printer(h->printer);
        if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
        // Read once, so the measuring pass and the filling pass see the same list.
        const auto all = UserDevmodes(sp, p->id);
        const BOOL ok = PackInto(pBuf, cbBuf, pcbNeeded, [&](LPBYTE buf) {
            // All records come first and their strings and blobs follow. If a record took 16
            // bytes, three users would put record 2 at offset 32 and the first string at 48. With
            // no users the size is 0, yet PackInto still wants a buffer and answers a null one
            // with ERROR_INSUFFICIENT_BUFFER.
            Packer pk(buf, all.size() * sizeof(RXUSERDEVMODEW));
            for (size_t i = 0; i < all.size(); ++i) {
                RXUSERDEVMODEW r{};
                r.pUserName = pk.Str(all[i].first);
                r.pDevMode = reinterpret_cast<LPDEVMODEW>(pk.Blob(all[i].second));
                if (buf) std::memcpy(buf + i * sizeof r, &r, sizeof r);
            }
            return pk.size();
        });
        // The count stays 0 unless the records were really written, so the measuring call returns
        // only the size.
        if (ok) *pcReturned = static_cast<DWORD>(all.size());
        return ok;
    });
}

BOOL RxSetUserDevmodeW(HANDLE hPrinter, LPCWSTR pUserName, const DEVMODEW* pDevMode) {
    if (!pUserName || !*pUserName) return Fail(ERROR_INVALID_PARAMETER);
    // Converted into the printer's driver's own as SetPrinter level 9 does,
    // outside the spooler's lock.
    std::optional<std::vector<BYTE>> converted;
    if (pDevMode && DevmodeBytes(pDevMode)) {
        std::u16string printer, configFile;
        if (PrinterAndConfigFile(hPrinter, printer, configFile)) converted = DriverDevmode(printer, configFile, pDevMode);
    }
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h || !h->printer) return Fail(ERROR_INVALID_HANDLE);
        if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
        // Left empty when pDevMode is null, which makes StoreUserDevmode remove that user's own
        // DEVMODE, so the printer's default applies to them again.
        std::vector<BYTE> dm;
        if (pDevMode) {
            std::optional<std::vector<BYTE>> given = DevmodeBytes(pDevMode);
            if (!given) return Fail(ERROR_INVALID_PARAMETER);
            dm = converted ? std::move(*converted) : std::move(*given);
        }
        const std::u16string user(View(pUserName));
        return sp.Database().Write([&]() -> BOOL {
            auto p = sp.Printer(h->printer);
            if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
            StoreUserDevmode(sp, p->id, dm, &user);
            return TRUE;
        });
    });
}

void RxSpoolerOpenStoreAgain() {
    // The function returns nothing, so Guard's answer is dropped. It still keeps a store failure
    // from leaving as an exception, and the reason stays in the last error.
    Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        sp.OpenAgain();
        return TRUE;
    });
}
