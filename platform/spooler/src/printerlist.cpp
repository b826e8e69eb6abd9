// The lists of printers (EnumPrintersA/W), the narrow level-2 record of one
// printer, and the user's default printer.
#include "rx/winreg.h"
#include "rx/losses.h"
#include "rx/persons.h"
#include "rx/wstr.h"
#include "spooler.h"

using namespace rx::spool;
namespace sql = rx::sql;

namespace {

// Answers the calls that list printers and those that read or set the default printer. Rows are
// copied out of the store while the spooler's lock is held, then laid out in the caller's buffer
// after it is released. One set of templates serves the narrow and the wide calls, with Conv and
// PackPrinters choosing by character size. The default lives in the current user's registry as the
// "Device" value, not in the store, so it is checked against the store when read and has to be
// adjusted when a printer is renamed or removed.
constexpr char16_t kWindowsKey[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// The default printer's name from "Device" ("<name>,winspool,<port>"); empty
// when there is none.
std::u16string DefaultName() {
    // Returns the name as it is stored, without checking that such a printer exists; callers look
    // it up. "Lab,winspool,LPT1:" gives "Lab", and a text without a comma is returned whole.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::vector<BYTE> buf(2048);
    // At most 2046 of the 2048 bytes are offered. A longer value makes the query fail and reads as
    // no default.
    DWORD type = 0, size = static_cast<DWORD>(buf.size() - 2);
    LONG rc = RegQueryValueExW(key, u"Device", nullptr, &type, buf.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    // The size is in bytes, so half of it is the character count. It may include the terminating
    // zero, which the next line cuts off with whatever follows.
    std::u16string v(reinterpret_cast<const char16_t*>(buf.data()), size / 2);
    if (size_t z = v.find(u'\0'); z != std::u16string::npos) v.resize(z);
    return v.substr(0, v.find(u','));
}

// Expects the complete "<name>,winspool,<port>" text. On failure the error is already set through
// Fail, so a caller needs only to return FALSE.
BOOL StoreDefault(const std::u16string& device) {
    HKEY key = nullptr;
    // The registry's own reason (a full disk as such) is the caller's.
    if (const LONG made =
            RegCreateKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        made != ERROR_SUCCESS)
        return Fail(static_cast<DWORD>(made));
    LONG rc = RegSetValueExW(key, u"Device", 0, REG_SZ, reinterpret_cast<const BYTE*>(device.c_str()),
                             static_cast<DWORD>((device.size() + 1) * 2));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? TRUE : Fail(static_cast<DWORD>(rc));
}

// The printers a flag set asks for, in the order of the store.
std::vector<PrinterRow> Select(Spooler& sp, DWORD flags, std::u16string_view name) {
    // The caller holds sp.mu, since the local branch reads the shared database. An empty result is
    // an ordinary answer and not an error.
    std::vector<PrinterRow> rows;
    if ((flags & PRINTER_ENUM_NAME) && !name.empty()) {
        // "\\server": the printers of that print server's store.
        if (name.size() < 3 || name[0] != u'\\' || name[1] != u'\\') return rows;
        // The name without its two backslashes is looked up in the "Servers" section of
        // spooler.ini, and the value is the root of that server's store. A server not named there
        // lists nothing. Rows from such a store do not get the user's devmode, as local ones do
        // below.
        std::string root = SpoolerSetting(u"Servers", name.substr(2));
        if (root.empty()) return rows;
        auto db = OpenStore(root);
        for (auto& p : StorePrinters(*db))
            if (!(flags & PRINTER_ENUM_SHARED) || (p.attributes & PRINTER_ATTRIBUTE_SHARED)) rows.push_back(std::move(p));
        return rows;
    }
    // The store keeps no connections of its own: PRINTER_ENUM_CONNECTIONS
    // alone lists nothing (with PRINTER_ENUM_LOCAL the local printers).
    if (!(flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_DEFAULT | PRINTER_ENUM_NAME))) return rows;
    sql::Stmt st(sp.Database(), "SELECT id FROM printers ORDER BY id");
    std::vector<int64_t> ids;
    while (st.Step()) ids.push_back(st.Int(0));
    // Folded once here and compared with each folded name, so case differences do not matter.
    // PRINTER_ENUM_DEFAULT narrows the list even when PRINTER_ENUM_LOCAL is also set. With no
    // default set, def is empty and matches no named printer.
    const std::string def = (flags & PRINTER_ENUM_DEFAULT) ? sql::Fold(DefaultName()) : std::string();
    for (int64_t id : ids) {
        auto p = sp.Printer(id);
        // An id whose row can't be loaded is left out, and the rest of the list is still returned.
        if (!p) continue;
        if ((flags & PRINTER_ENUM_SHARED) && !(p->attributes & PRINTER_ATTRIBUTE_SHARED)) continue;
        if ((flags & PRINTER_ENUM_DEFAULT) && sql::Fold(p->name) != def) continue;
        UseUserDevmode(sp, *p);
        rows.push_back(std::move(*p));
    }
    return rows;
}

// The branch is chosen at compile time, so each character type compiles only the return that fits
// its string type.
template <class Ch>
std::basic_string<Ch> Conv(std::u16string_view s) {
    if constexpr (sizeof(Ch) == 1)
        return ToAnsi(s);
    else
        return std::u16string(s);
}

// Lays the rows out at level 1, 2 or 5 of the character type.
template <class Ch>
size_t PackPrinters(LPBYTE out, DWORD level, const std::vector<PrinterRow>& rows) {
    using Info1 = std::conditional_t<sizeof(Ch) == 1, PRINTER_INFO_1A, PRINTER_INFO_1W>;
    using Info2 = std::conditional_t<sizeof(Ch) == 1, PRINTER_INFO_2A, PRINTER_INFO_2W>;
    using Info5 = std::conditional_t<sizeof(Ch) == 1, PRINTER_INFO_5A, PRINTER_INFO_5W>;
    const size_t rec = level == 1 ? sizeof(Info1) : level == 2 ? sizeof(Info2) : sizeof(Info5);
    // The fixed records stand first, side by side, and the packer starts behind them with strings
    // and devmodes. With three records of 32 bytes, records begin at 0, 32 and 64 and the packed
    // data at 96.
    PackerT<Ch> pk(out, rec * rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const PrinterRow& r = rows[i];
        // With a null out nothing is copied and only the packer's size counts. Both kinds of pass
        // must make the same Str and Blob calls, or the size reported would not match the size
        // written.
        BYTE* at = out ? out + i * rec : nullptr;
        if (level == 1) {
            Info1 a{};
            a.Flags = PRINTER_ENUM_ICON8;
            // Level 1 describes a printer as "name,driver,location". The commas stay when a part
            // is empty: "Lab,Generic,".
            a.pDescription = pk.Str(Conv<Ch>(r.name + u"," + r.driver + u"," + r.location));
            a.pName = pk.Str(Conv<Ch>(r.name));
            a.pComment = pk.Str(Conv<Ch>(r.comment));
            // The record is built in a local and copied as bytes, so the caller's buffer need not
            // be aligned for the structure.
            if (at) std::memcpy(at, &a, sizeof a);
        } else if (level == 2) {
            Info2 a{};
            a.pPrinterName = pk.Str(Conv<Ch>(r.name));
            a.pShareName = pk.Str(Conv<Ch>(r.share));
            a.pPortName = pk.Str(Conv<Ch>(r.port));
            a.pDriverName = pk.Str(Conv<Ch>(r.driver));
            a.pComment = pk.Str(Conv<Ch>(r.comment));
            a.pLocation = pk.Str(Conv<Ch>(r.location));
            a.pDevMode = reinterpret_cast<decltype(a.pDevMode)>(pk.Blob(r.devmode));
            a.pSepFile = pk.Str(Conv<Ch>(u""));
            // The print processor, the datatype and the priority of 1 are the same for all
            // printers and do not come from the row.
            a.pPrintProcessor = pk.Str(Conv<Ch>(u"WinPrint"));
            a.pDatatype = pk.Str(Conv<Ch>(u"RAW"));
            a.pParameters = pk.Str(Conv<Ch>(u""));
            a.Attributes = r.attributes;
            a.Priority = a.DefaultPriority = 1;
            if (at) std::memcpy(at, &a, sizeof a);
        } else {
            Info5 a{};
            a.pPrinterName = pk.Str(Conv<Ch>(r.name));
            a.pPortName = pk.Str(Conv<Ch>(r.port));
            a.Attributes = r.attributes;
            // Both timeouts are in milliseconds, 15 and 45 seconds, and are fixed for all
            // printers.
            a.DeviceNotSelectedTimeout = 15000;
            a.TransmissionRetryTimeout = 45000;
            if (at) std::memcpy(at, &a, sizeof a);
        }
    }
    return pk.size();
}

template <class Ch>
BOOL EnumPrintersT(DWORD flags, std::u16string_view name, DWORD level, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
    // Both counters are required because they are written on success as well as on failure paths.
    // *pcReturned is zeroed before the level check, so a failed call reports no records.
    if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    if (level != 1 && level != 2 && level != 5) return Fail(ERROR_INVALID_LEVEL);
    return Guard([&]() -> BOOL {
        std::vector<PrinterRow> rows;
        {
            Spooler& sp = Instance();
            // The lock ends with this block. The rows are copies, so converting and packing them
            // does not hold up other spooler calls.
            std::lock_guard lock(sp.mu);
            if (sp.Stopped()) return Fail(RPC_S_SERVER_UNAVAILABLE);
            rows = Select(sp, flags, name);
        }
        if (rows.empty()) {  // nothing to list: success, as Windows answers
            *pcbNeeded = 0;
            return TRUE;
        }
        BOOL ok = PackInto(buf, cbBuf, pcbNeeded, [&](LPBYTE out) { return PackPrinters<Ch>(out, level, rows); });
        // The count is set only when the records were really written; with too small a buffer it
        // stays 0.
        if (ok) *pcReturned = static_cast<DWORD>(rows.size());
        return ok;
    });
}

template <class Ch>
BOOL GetDefaultT(Ch* buffer, LPDWORD pcch) {
    if (!pcch) return Fail(ERROR_INVALID_PARAMETER);
    return Guard([&]() -> BOOL {
        std::basic_string<Ch> name;
        {
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            if (sp.Stopped()) return Fail(RPC_S_SERVER_UNAVAILABLE);
            std::u16string def = DefaultName();
            auto p = def.empty() ? std::nullopt : sp.PrinterByName(def);
            // Covers both no default at all and a "Device" value naming a printer that is no
            // longer in the store.
            if (!p) {
                *pcch = 0;
                return Fail(ERROR_FILE_NOT_FOUND);
            }
            // The name is returned as the store spells it, which may differ in case from the text
            // in "Device".
            name = Conv<Ch>(p->name);
        }
        // Counted in characters of the caller's type, with the terminating zero: "Lab" needs 4. A
        // buffer of 3 fails with ERROR_INSUFFICIENT_BUFFER and *pcch set to 4. For the narrow call
        // the length is taken after conversion.
        const DWORD need = static_cast<DWORD>(name.size() + 1);
        if (!buffer || *pcch < need) {
            *pcch = need;
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, name.c_str(), need * sizeof(Ch));
        *pcch = need;
        return TRUE;
    });
}

BOOL SetDefault(std::u16string name) {
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        if (sp.Stopped()) return Fail(RPC_S_SERVER_UNAVAILABLE);
        // An empty name means the present default: it is looked up again and stored with its
        // current port. If there is none, the call fails with ERROR_INVALID_PRINTER_NAME.
        if (name.empty()) name = DefaultName();
        auto p = name.empty() ? std::nullopt : sp.PrinterByName(name);
        if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
        // Name and port are taken from the row, not from the caller's text. StoreDefault has
        // already set the error when it fails.
        if (!StoreDefault(p->name + u",winspool," + p->port)) return FALSE;
        // The person chose their default printer again: what went of
        // theirs with a registry lost is made good.
        rx::MadeGood("default-printer", rx::LossScope::OfPerson(rx::UserName()));
        return TRUE;
    });
}

}  // namespace

namespace rx::spool {

// Replaces the current user's default only if it named the old printer. The port is passed in
// because the "Device" text contains it and is written whole.
void KeepDefaultAcrossRename(std::u16string_view from, const std::u16string& to, const std::u16string& port) {
    const std::u16string def = DefaultName();
    if (!def.empty() && sql::Fold(def) == sql::Fold(from)) StoreDefault(to + u",winspool," + port);
}

// Does nothing unless the default is this printer, compared without regard to case. Only the
// "Device" value is deleted, since the key may hold other settings of the user.
void ForgetDefaultOf(std::u16string_view name) {
    const std::u16string def = DefaultName();
    if (def.empty() || sql::Fold(def) != sql::Fold(name)) return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, u"Device");
    RegCloseKey(key);
}

}  // namespace rx::spool

BOOL EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
    // The string made by FromAnsi lives until this statement ends, so the view passed on stays
    // valid for the whole call.
    return EnumPrintersT<char>(Flags, FromAnsi(Name), Level, buf, cbBuf, pcbNeeded, pcReturned);
}

BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
    return EnumPrintersT<char16_t>(Flags, View(Name), Level, buf, cbBuf, pcbNeeded, pcReturned);
}

// Packs a single row with the same code as the list, so a level 2 record looks alike from both
// calls.
BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
    if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
    return Guard([&]() -> BOOL {
        std::vector<PrinterRow> rows;
        {
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            auto h = sp.Find(hPrinter);
            // A handle can be known and still have no printer id; it is refused like an unknown
            // one.
            if (!h || !h->printer) return Fail(ERROR_INVALID_HANDLE);
            auto p = sp.Printer(h->printer);
            if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
            // Done under the lock and before the row is moved out, so the record carries the
            // user's own devmode.
            UseUserDevmode(sp, *p);
            rows.push_back(std::move(*p));
        }
        return PackInto(pPrinter, cbBuf, pcbNeeded, [&](LPBYTE out) { return PackPrinters<char>(out, 2, rows); });
    });
}

BOOL GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer) { return GetDefaultT<char>(pszBuffer, pcchBuffer); }

BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) { return GetDefaultT<char16_t>(pszBuffer, pcchBuffer); }

BOOL SetDefaultPrinterA(LPCSTR pszPrinter) { return SetDefault(FromAnsi(pszPrinter)); }

BOOL SetDefaultPrinterW(LPCWSTR pszPrinter) { return SetDefault(std::u16string(View(pszPrinter))); }

// The store keeps no printer connections, so no name can be valid here.
BOOL DeletePrinterConnectionA(LPSTR) { return Fail(ERROR_INVALID_PRINTER_NAME); }
