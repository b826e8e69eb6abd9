// Printer data: typed values under key names of a printer ("PrinterDriverData"
// for the calls without a key). As on Windows they are the registry's
// values under HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\Print\Printers\<printer>\<key>", so that
// a driver that writes that key directly and the printer data calls see
// one store.
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "spooler.h"

using namespace rx::spool;

namespace {

// Keeps printer data in the registry and ties it to the printers table of the store, with
// PrinterDataKey building the paths. The exported calls turn a handle into a printer name and an
// access mask through PrinterOf, then work on the registry after the spooler's lock is let go. The
// functions in rx::spool follow a printer's life: they carry old table rows over, record port and
// driver, and copy the data when a name changes. Removal takes two steps: RemovePrinterRow leaves
// a note in departed_printers, and FinishDepartedPrinters later clears the registry data and drops
// the note.
constexpr char16_t kDriverDataKey[] = u"PrinterDriverData";
constexpr char16_t kPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// The printer's name behind a handle (empty when the handle is unknown),
// and whether it may change the data.
std::u16string PrinterOf(HANDLE hPrinter, DWORD& access, DWORD& error) {
    // The lock covers only the two lookups, handle to printer id and id to row. The name is
    // returned as a copy, so callers use it after the lock is gone. On failure only error is set
    // and the empty name tells the caller to return it; access is filled in only on success.
    Spooler& sp = Instance();
    std::lock_guard lock(sp.mu);
    auto h = sp.Find(hPrinter);
    if (!h) {
        error = ERROR_INVALID_HANDLE;
        return {};
    }
    auto p = sp.Printer(h->printer);
    if (!p) {
        error = ERROR_INVALID_PRINTER_NAME;
        return {};
    }
    access = h->access;
    return p->name;
}

// A key name of the printer's data: no empty parts, no climbing.
bool ValidKey(std::u16string_view key) {
    // "A\B" passes, while "\A", "A\" and "A\\B" fail. An empty key must fail too: PrinterDataKey
    // would then give the printer's own key, where RecordPrinterPlace keeps "Port" and "Printer
    // Driver", and SetData could overwrite them.
    if (key.empty() || key.front() == u'\\' || key.back() == u'\\') return false;
    return key.find(u"\\\\") == std::u16string_view::npos;
}

// Asks the registry twice: first for type and size, then for the bytes if they fit. The size goes
// to *pcbNeeded even when the buffer is too small. For a 12-byte value and nSize 4 the caller gets
// 12, the type and ERROR_MORE_DATA, and pData stays untouched. A null pData is accepted only with
// nSize 0, which is how a caller asks for the size.
DWORD GetData(HANDLE hPrinter, std::u16string_view key, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
              DWORD nSize, LPDWORD pcbNeeded) {
    if (!pcbNeeded || !ValidKey(key) || (!pData && nSize)) return ERROR_INVALID_PARAMETER;
    return GuardCode([&]() -> DWORD {
        DWORD access = 0, error = 0;
        std::u16string printer = PrinterOf(hPrinter, access, error);
        if (printer.empty()) return error;
        HKEY k = nullptr;
        // Any failure to open the key is reported as ERROR_FILE_NOT_FOUND, whatever the registry's
        // own code was. Reading needs no check of the access mask, unlike SetData.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PrinterDataKey(printer, key).c_str(), 0, KEY_READ, &k) !=
            ERROR_SUCCESS)
            return ERROR_FILE_NOT_FOUND;
        DWORD type = 0, size = 0;
        LONG rc = RegQueryValueExW(k, pValueName, nullptr, &type, nullptr, &size);
        if (rc == ERROR_SUCCESS) {
            *pcbNeeded = size;
            if (pType) *pType = type;
            if (nSize < size) {
                // An empty value takes neither branch: the first query's success stands, and
                // pData, which may be null, is not used.
                rc = ERROR_MORE_DATA;
            } else if (size) {
                DWORD got = nSize;
                rc = RegQueryValueExW(k, pValueName, nullptr, &type, pData, &got);
            }
        }
        RegCloseKey(k);
        return static_cast<DWORD>(rc);
    });
}

// Creates the key when it is absent, so the first value under a new key name needs no earlier
// call. Registry errors are passed on as they are.
DWORD SetData(HANDLE hPrinter, std::u16string_view key, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
              DWORD cbData) {
    if (!ValidKey(key) || (!pData && cbData)) return ERROR_INVALID_PARAMETER;
    return GuardCode([&]() -> DWORD {
        DWORD access = 0, error = 0;
        std::u16string printer = PrinterOf(hPrinter, access, error);
        if (printer.empty()) return error;
        // The right was fixed in the handle's access mask, so a handle without
        // PRINTER_ACCESS_ADMINISTER can read values but not change them. The check comes before
        // the create, so a refused call leaves no empty key behind.
        if (!(access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
        HKEY k = nullptr;
        LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, PrinterDataKey(printer, key).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &k, nullptr);
        if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
        rc = RegSetValueExW(k, pValueName, 0, Type, pData, cbData);
        RegCloseKey(k);
        return static_cast<DWORD>(rc);
    });
}

}  // namespace

namespace rx::spool {

// For printer "Lab" and key "PrinterDriverData" the path ends in
// "\Printers\Lab\PrinterDriverData". With an empty key it ends in "\Printers\Lab", the root that
// is deleted, moved or given the port and driver. No separator is added then. Neither part is
// checked here.
std::u16string PrinterDataKey(std::u16string_view printer, std::u16string_view key) {
    std::u16string path(kPrintersKey);
    path += printer;
    if (!key.empty()) {
        path += u'\\';
        path += key;
    }
    return path;
}

// Carries the rows of the printer_data table into the registry and then empties the table. It can
// be run again after stopping halfway: values copied the first time are found by the query below
// and skipped.
void MoveStoredPrinterData(sql::Db& db) {
    struct Row {
        std::u16string printer, key, name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // All rows are read into memory first, and the block ends the SELECT before the registry work
    // and the DELETE on the same table begin.
    std::vector<Row> rows;
    {
        sql::Stmt st(db,
                     "SELECT p.name, d.key, d.name, d.type, d.data FROM printer_data d "
                     "JOIN printers p ON p.id = d.printer");
        while (st.Step())
            rows.push_back({FromUtf8(st.Text(0)), FromUtf8(st.Text(1)), FromUtf8(st.Text(2)),
                            static_cast<DWORD>(st.Int(3)), st.Blob(4)});
    }
    if (rows.empty()) return;
    for (const Row& r : rows) {
        HKEY k = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, PrinterDataKey(r.printer, r.key).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
            return;  // kept in the table for the next start
        // A value written since (by a driver through the registry) stays.
        if (RegQueryValueExW(k, r.name.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            RegSetValueExW(k, r.name.c_str(), 0, r.type, r.data.data(), static_cast<DWORD>(r.data.size()));
        RegCloseKey(k);
    }
    // Reached only when a key could be opened or created for all rows. The early return above
    // skips it and so leaves the whole table, not just the row that failed.
    db.Write([&] {
        sql::Stmt(db, "DELETE FROM printer_data").Run();
        return 0;
    });
}

// Removes the printer's key with all keys below it, including the port and driver values, since
// the key part is empty.
void DeletePrinterData(std::u16string_view printer) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, PrinterDataKey(printer, {}).c_str());
}

// Writes port and driver name to the printer's own key, but only when one of them differs from
// what is there. An unchanged printer costs one read and no write.
void RecordPrinterPlace(const PrinterRow& p) {
    if (p.name.empty()) return;
    HKEY k = nullptr;
    const std::u16string path = PrinterDataKey(p.name, {});
    auto same = [&](const char16_t* value, const std::u16string& want) {
        WCHAR text[1024] = {};
        // Two bytes are held back from the size, so the last character of the zeroed buffer stays
        // zero and text is terminated even if the stored value is not. A value too long for the
        // buffer makes the query fail, counts as different and is written anew.
        DWORD type = 0, size = sizeof text - sizeof(WCHAR);
        return k && RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
               type == REG_SZ && std::u16string(text) == want;
    };
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) k = nullptr;
    const bool kept = same(u"Port", p.port) && same(u"Printer Driver", p.driver);
    if (k) RegCloseKey(k);
    if (kept) return;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The byte count includes the terminating zero, as REG_SZ data should: "LPT1:" is stored as (5
    // + 1) * 2 = 12 bytes.
    auto put = [&](const char16_t* value, const std::u16string& text) {
        RegSetValueExW(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    };
    put(u"Port", p.port);
    put(u"Printer Driver", p.driver);
    RegCloseKey(k);
}

// Deletes the row and notes the name in the same database; the registry is not touched here. The
// two statements belong together: a row deleted without its note would leave registry data that
// FinishDepartedPrinters never finds. REPLACE lets a name depart twice before it is cleaned up.
void RemovePrinterRow(sql::Db& db, const PrinterRow& p) {
    sql::Stmt del(db, "DELETE FROM printers WHERE id = ?");
    del.Bind(1, p.id).Run();
    sql::Stmt note(db, "INSERT OR REPLACE INTO departed_printers(folded, name) VALUES(?, ?)");
    note.Bind(1, sql::Fold(p.name)).Bind(2, rx::ToUtf8(p.name)).Run();
}

// Works off the notes of RemovePrinterRow. The registry is cleared before the note is deleted, so
// an interruption between the two only repeats the work: the next run gets ERROR_FILE_NOT_FOUND,
// which counts as done.
void FinishDepartedPrinters(sql::Db& db) {
    struct Departed {
        std::string folded;
        std::u16string name;
        bool madeAgain;  // a printer of the name was added since: its data is its own
    };
    std::vector<Departed> rows;
    {
        sql::Stmt st(db,
                     "SELECT d.folded, d.name, EXISTS(SELECT 1 FROM printers p WHERE p.folded = d.folded) "
                     "FROM departed_printers d");
        while (st.Step()) rows.push_back({st.Text(0), FromUtf8(st.Text(1)), st.Int(2) != 0});
    }
    if (rows.empty()) return;
    std::vector<std::string> done;
    for (const Departed& d : rows) {
        // If "Lab" was deleted and added again, the key now belongs to the new printer. Its data
        // and its place as default are left alone and only the note goes.
        if (!d.madeAgain) {
            const LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, PrinterDataKey(d.name, {}).c_str());
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) continue;  // kept for the next opening
            ForgetDefaultOf(d.name);
        }
        done.push_back(d.folded);
    }
    if (done.empty()) return;
    db.Write([&] {
        sql::Stmt del(db, "DELETE FROM departed_printers WHERE folded = ?");
        for (const std::string& f : done) del.Bind(1, f).Run();
        return 0;
    });
}

void MovePrinterData(std::u16string_view from, std::u16string_view to) {
    // Registry key names ignore case, so for a change from "lab" to "LAB" source and target are
    // one key. Without this return the delete at the end would remove the data just copied.
    if (rx::WIEquals(from, to)) return;
    // Values of the keys the drivers use, one level deep (as they are kept).
    HKEY src = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PrinterDataKey(from, {}).c_str(), 0, KEY_READ, &src) != ERROR_SUCCESS)
        return;
    auto copyValues = [](HKEY a, HKEY b) {
        for (DWORD i = 0;; ++i) {
            WCHAR name[16384];
            // The enumeration overwrites cch with the length of the name found, so it is set to
            // the full capacity on each turn. The loop ends at the first index that yields an
            // error, normally the end of the list.
            DWORD cch = 16384, type = 0, size = 0;
            if (RegEnumValueW(a, i, name, &cch, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
            std::vector<BYTE> data(size + 2);
            DWORD got = size;
            if (RegQueryValueExW(a, name, nullptr, &type, data.data(), &got) == ERROR_SUCCESS)
                RegSetValueExW(b, name, 0, type, data.data(), got);
        }
    };
    HKEY dst = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, PrinterDataKey(to, {}).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &dst, nullptr) == ERROR_SUCCESS) {
        copyValues(src, dst);
        // src is only read while its subkeys are counted through by index; deleting from it here
        // would shift the indexes and skip keys. The old tree is removed after the loop, once src
        // is closed.
        for (DWORD i = 0;; ++i) {
            WCHAR sub[256];
            DWORD cch = 256;
            if (RegEnumKeyExW(src, i, sub, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            HKEY a = nullptr, b = nullptr;
            if (RegOpenKeyExW(src, sub, 0, KEY_READ, &a) == ERROR_SUCCESS) {
                if (RegCreateKeyExW(dst, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &b, nullptr) == ERROR_SUCCESS) {
                    copyValues(a, b);
                    RegCloseKey(b);
                }
                RegCloseKey(a);
            }
        }
        RegCloseKey(dst);
    }
    RegCloseKey(src);
    DeletePrinterData(from);
}

}  // namespace rx::spool

DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
    return GetData(hPrinter, kDriverDataKey, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
    return SetData(hPrinter, kDriverDataKey, pValueName, Type, pData, cbData);
}

DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                        DWORD nSize, LPDWORD pcbNeeded) {
    return GetData(hPrinter, View(pKeyName), pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                        DWORD cbData) {
    return SetData(hPrinter, View(pKeyName), pValueName, Type, pData, cbData);
}

// Works only on the "PrinterDriverData" key and needs the same right as SetData. The key is
// opened, not created, so a printer without driver data gives ERROR_FILE_NOT_FOUND.
DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
    return GuardCode([&]() -> DWORD {
        DWORD access = 0, error = 0;
        std::u16string printer = PrinterOf(hPrinter, access, error);
        if (printer.empty()) return error;
        if (!(access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PrinterDataKey(printer, kDriverDataKey).c_str(), 0, KEY_ALL_ACCESS,
                          &k) != ERROR_SUCCESS)
            return ERROR_FILE_NOT_FOUND;
        LONG rc = RegDeleteValueW(k, pValueName);
        RegCloseKey(k);
        return static_cast<DWORD>(rc);
    });
}
