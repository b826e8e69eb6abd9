// Ports of the Standard TCP/IP monitor (its data channel and the registry
// values it keeps), and the printer calls of the installer: AddPrinterA,
// DeletePrinter, SetPrinterA, EnumPrintersA.
#include <unistd.h>

#include <cstring>

#include "rx/winreg.h"
#include "rx/wstr.h"
#include "spooler.h"

using namespace rx::spool;
namespace sql = rx::sql;

namespace {

// Compared through sql::Fold with the name in an Xcv handle, so the caller's case does not matter.
constexpr char16_t kStdTcpMonitor[] = u"Standard TCP/IP Port";
constexpr char16_t kLocalMonitor[] = u"Local Port";
// Ends with a backslash because the port name is appended as it stands: a port "Lab1" has its
// values in "...\Ports\Lab1".
constexpr char16_t kPortsKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";

// A fixed wide field of a record, up to its first zero.
std::u16string Field(const WCHAR* f, size_t cch) {
    // Both bounds matter: a field filled to its last character has no zero, and then cch ends the
    // scan. A first character of zero gives an empty string.
    size_t n = 0;
    while (n < cch && f[n]) ++n;
    return std::u16string(f, n);
}

// Writes v into a fixed field that ends in a zero, cutting what does not fit. With cch 16 and a
// text of 20 characters, n is 15, so 15 characters are copied and f[15] becomes zero. cch must be
// at least 1, as cch - 1 is unsigned.
void PutField(WCHAR* f, size_t cch, std::u16string_view v) {
    size_t n = std::min(v.size(), cch - 1);
    std::memcpy(f, v.data(), n * 2);
    // Clears the whole rest of the field, not just one terminator, so no old bytes of the record
    // stay behind a shorter text.
    std::memset(f + n, 0, (cch - n) * 2);
}

// Decides whether a name can be a port of this monitor. The limit of 63 characters leaves room for
// the zero in the 64-character sztPortName. A backslash must be refused because the name is
// appended to kPortsKey, where it would lead to a deeper key. Callers check this before they build
// a Key from a name they were given.
bool ValidPortName(std::u16string_view n) {
    if (n.empty() || n.size() >= 64) return false;
    for (char16_t c : n)
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u',') return false;
    return true;
}

// Holds one port's registry key open for the life of the object. A failed open shows as false, and
// the getters and setters are for a Key that tested true. Failures of Set are gathered in error_
// and asked for once at the end; Text and Number report no failure and return an empty text or 0.
class Key {
public:
    Key(std::u16string_view port, bool create) {
        std::u16string path = std::u16string(kPortsKey) + std::u16string(port);
        // Creating also opens a key that exists already, which is how ConfigPort rewrites a port
        // through the same path as AddPort. Reading asks for KEY_READ and does not create
        // anything.
        error_ = create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                          &key_, nullptr)
                        : RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key_);
        // The destructor and operator bool go by key_ alone, so it has to be null after a failed
        // call.
        if (error_ != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    explicit operator bool() const { return key_ != nullptr; }
    // The first failure of the key's calls (opening it, a value not set).
    LONG Error() const { return error_; }
    void Set(const char16_t* name, std::u16string_view v) {
        // The view need not end in a zero, but REG_SZ data should include one, so the text is
        // copied to a string first. The size is in bytes with the terminator: "lp" is stored as (2
        // + 1) * 2 = 6 bytes.
        std::u16string z(v);
        Note(RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(z.c_str()),
                            static_cast<DWORD>((z.size() + 1) * 2)));
    }
    void Set(const char16_t* name, DWORD v) {
        Note(RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v));
    }
    std::u16string Text(const char16_t* name) {
        WCHAR buf[300] = {};
        // Offers the query two bytes less than the buffer has. The last character keeps its
        // initial zero, so a value stored without a terminator still ends inside buf. A value too
        // long for the buffer fails the query and reads as empty.
        DWORD type = 0, size = sizeof buf - 2;
        if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            return {};
        return Field(buf, 300);
    }
    // A missing value, or one that is not a REG_DWORD, reads as 0. Callers that need a default
    // apply it themselves, as MonitorPort does for the port number.
    DWORD Number(const char16_t* name) {
        DWORD v = 0, type = 0, size = sizeof v;
        if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            return 0;
        return v;
    }

private:
    // Keeps the first failure; later results, good or bad, do not replace it.
    void Note(LONG rc) {
        if (error_ == ERROR_SUCCESS) error_ = rc;
    }
    HKEY key_ = nullptr;
    LONG error_ = ERROR_SUCCESS;
};

// The port's values, stored all or none (one registry transaction):
// ERROR_SUCCESS, or why the registry did not take them (ERROR_DISK_FULL).
DWORD StorePortData(std::u16string_view port, const PORT_DATA_1& d) {
    // From here on each path must reach RxRegEndTransaction, so nothing in between returns early.
    if (LONG rc = RxRegBeginTransaction(); rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    LONG rc = ERROR_SUCCESS;
    {
        // The inner block closes the key before the transaction ends. If the key could not be
        // created, Error() holds the reason and the values are skipped.
        Key k(port, true);
        if (k) {
            k.Set(u"HostName", Field(d.sztHostAddress, 49));
            k.Set(u"IPAddress", Field(d.sztIPAddress, 16));
            // A port number of 0 is stored as 9100 whatever the protocol is. MonitorPort relies on
            // this when it takes 9100 on an LPR port to mean that no number was set.
            k.Set(u"PortNumber", d.dwPortNumber ? d.dwPortNumber : 9100);
            k.Set(u"Protocol", d.dwProtocol ? d.dwProtocol : DWORD{PROTOCOL_RAWTCP_TYPE});
            k.Set(u"Queue", Field(d.sztQueue, 33));
            k.Set(u"SNMP Community", Field(d.sztSNMPCommunity, 33));
            k.Set(u"SNMP Enabled", d.dwSNMPEnabled);
            k.Set(u"SNMP Index", d.dwSNMPDevIndex);
        }
        rc = k.Error();
    }
    // The argument tells the registry whether to keep the changes. An earlier failure is returned
    // in preference to that of ending the transaction, since it is the cause.
    const LONG end = RxRegEndTransaction(rc == ERROR_SUCCESS);
    return static_cast<DWORD>(rc != ERROR_SUCCESS ? rc : end);
}

// Rebuilds the record from the registry. It returns false when the port's key cannot be opened,
// and d is then untouched. When the key opens but values are missing, it returns true with empty
// texts and zeros in their place, so callers check the fields they need.
bool ReadPortData(std::u16string_view port, PORT_DATA_1& d) {
    Key k(port, false);
    if (!k) return false;
    // The record is copied out whole by GetConfigInfo, so fields not set below must hold zeros and
    // not stack contents.
    std::memset(&d, 0, sizeof d);
    PutField(d.sztPortName, 64, port);
    d.dwVersion = 1;
    d.cbSize = sizeof d;
    PutField(d.sztHostAddress, 49, k.Text(u"HostName"));
    PutField(d.sztIPAddress, 16, k.Text(u"IPAddress"));
    d.dwPortNumber = k.Number(u"PortNumber");
    d.dwProtocol = k.Number(u"Protocol");
    PutField(d.sztQueue, 33, k.Text(u"Queue"));
    PutField(d.sztSNMPCommunity, 33, k.Text(u"SNMP Community"));
    d.dwSNMPEnabled = k.Number(u"SNMP Enabled");
    d.dwSNMPDevIndex = k.Number(u"SNMP Index");
    return true;
}

// Deletes a port of the monitor's own (found as row), unless a printer
// prints to it.
DWORD DeleteMonitorPort(Spooler& sp, const std::optional<PortRow>& row, const char16_t* monitor) {
    // A port that exists but belongs to another monitor gets the same answer as one that does not
    // exist, so a monitor's handle deletes its own ports alone.
    if (!row || sql::Fold(row->monitor) != sql::Fold(monitor)) return ERROR_UNKNOWN_PORT;
    if (PortInUse(sp, row->name)) return ERROR_BUSY;
    // Deletes by the folded name, so the caller may have spelled the port in another case than the
    // row has.
    sql::Stmt del(sp.Database(), "DELETE FROM ports WHERE folded = ?");
    del.Bind(1, sql::Fold(row->name)).Run();
    return ERROR_SUCCESS;
}

// The Local Port monitor's commands: "AddPort" and "DeletePort" of a port
// named by the wide text of the input (a file, a device or a UNC name).
DWORD LocalPortCommand(std::u16string_view command, PBYTE in, DWORD cbIn) {
    if (command != u"AddPort" && command != u"DeletePort") return ERROR_NOT_SUPPORTED;
    if (!in || cbIn < 2) return ERROR_INVALID_PARAMETER;
    // The input need not be terminated: Field stops at a zero or after cbIn / 2 characters. An odd
    // last byte is ignored, so 9 bytes give at most 4 characters.
    std::u16string port = Field(reinterpret_cast<const WCHAR*>(in), cbIn / 2);
    // Unlike ValidPortName, this check and the next let slashes and backslashes through, because a
    // local port can be a path or a UNC name.
    if (port.empty() || port.size() > 259) return ERROR_INVALID_PARAMETER;
    for (char16_t c : port)
        if (c < 0x20 || c == u',') return ERROR_INVALID_PARAMETER;
    Spooler& sp = Instance();
    std::lock_guard lock(sp.mu);
    return GuardCode([&]() -> DWORD {
        // Looking up the port and storing or deleting it happen in one Write call with sp.mu held,
        // so the decision and the change belong together.
        return sp.Database().Write([&]() -> DWORD {
            auto row = FindPort(sp, port);
            if (command == u"AddPort") {
                if (row) return ERROR_ALREADY_EXISTS;
                // The empty target makes PrinterPort use the port's name as its target.
                StorePort(sp, port, kLocalMonitor, u"");
                return ERROR_SUCCESS;
            }
            return DeleteMonitorPort(sp, row, kLocalMonitor);
        });
    });
}

// ---- the LPR Port monitor's ports -------------------------------------------

constexpr char16_t kLprPortsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\";

// A server name or a queue of an LPR port: it goes into the port's name and
// the protocol's lines, so no blank, control character or separator.
bool LprName(std::u16string_view n, bool server) {
    // These limits apply to each part alone. LprPortCommand also passes the joined name through
    // ValidPortName, which holds server, colon and queue together to 63 characters.
    if (n.empty() || n.size() > (server ? 255u : 127u)) return false;
    // The colon is refused in the server but allowed in the queue. The first colon of a port name
    // is therefore the one that separates the two.
    for (char16_t c : n)
        if (c <= 0x20 || c == 0x7F || c == u',' || c == u'\\' || c == u'/' || (server && c == u':')) return false;
    return true;
}

// Reads a text value like Key::Text, for a key the caller has opened. A failed query, another type
// or a text too long for buf gives an empty string.
std::u16string LprText(HKEY key, const char16_t* name) {
    WCHAR buf[300] = {};
    DWORD type = 0, size = sizeof buf - 2;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return Field(buf, 300);
}

// The server and queue the LPR monitor keeps for its port.
bool ReadLprPort(std::u16string_view port, std::u16string& server, std::u16string& queue) {
    HKEY key = nullptr;
    const std::u16string path = std::u16string(kLprPortsKey) + std::u16string(port);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    server = LprText(key, u"Server Name");
    queue = LprText(key, u"Printer Name");
    RegCloseKey(key);
    // An LPR port needs both values to be reachable, so a key with one of them missing or empty
    // counts as no port. The out strings may still have been changed.
    return !server.empty() && !queue.empty();
}

// The LPR Port monitor's commands: "AddPort" of a port for the server and
// queue of the input (two wide texts, each with its terminator) and
// "DeletePort" of a port named by the wide text of the input.
DWORD LprPortCommand(std::u16string_view command, PBYTE in, DWORD cbIn) {
    if (command != u"AddPort" && command != u"DeletePort") return ERROR_NOT_SUPPORTED;
    if (!in || cbIn < 2) return ERROR_INVALID_PARAMETER;
    // Takes the input whole, zeros included, because AddPort has to find the zero between the two
    // texts.
    const std::u16string text = std::u16string(reinterpret_cast<const WCHAR*>(in), cbIn / 2);
    std::u16string port, server, queue;
    if (command == u"AddPort") {
        // For "srv", zero, "lp", zero the text has 7 characters and end is 3. The queue is then
        // read from index 4 with at most 7 - 3 - 1 = 3 characters, which gives "lp". The second
        // terminator may be missing, but the first may not. If nothing follows it, the queue is
        // empty and LprName refuses it.
        const size_t end = text.find(u'\0');
        if (end == std::u16string::npos) return ERROR_INVALID_PARAMETER;
        server = text.substr(0, end);
        queue = Field(text.c_str() + end + 1, text.size() - end - 1);
        if (!LprName(server, true) || !LprName(queue, false)) return ERROR_INVALID_PARAMETER;
        // The port's name is made from its parts, not given by the caller: server "srv" and queue
        // "lp" become "srv:lp".
        port = server + u":" + queue;
        if (!ValidPortName(port)) return ERROR_INVALID_PARAMETER;
    } else {
        port = Field(text.c_str(), text.size());
    }
    Spooler& sp = Instance();
    std::lock_guard lock(sp.mu);
    return GuardCode([&]() -> DWORD {
        return sp.Database().Write([&]() -> DWORD {
            auto row = FindPort(sp, port);
            if (command == u"AddPort") {
                if (row) return ERROR_ALREADY_EXISTS;
                // The monitor's values all or none, and the port only with them.
                if (LONG rc = RxRegBeginTransaction(); rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
                HKEY key = nullptr;
                const std::u16string path = std::u16string(kLprPortsKey) + port;
                LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                          &key, nullptr);
                // Each value is written only while rc is still ERROR_SUCCESS. A failed create
                // therefore skips both writes, which would have no key, and rc keeps the first
                // failure.
                for (const auto& [name, value] : {std::pair{u"Server Name", &server}, std::pair{u"Printer Name", &queue}})
                    if (rc == ERROR_SUCCESS)
                        rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                                            static_cast<DWORD>((value->size() + 1) * 2));
                // Closed before the transaction ends, and only if the create call gave a key.
                if (key) RegCloseKey(key);
                // Runs after a failure too, since the transaction was begun. The port's row is
                // stored further down, only once this has succeeded.
                const LONG end = RxRegEndTransaction(rc == ERROR_SUCCESS);
                if (rc == ERROR_SUCCESS) rc = end;
                if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
                StorePort(sp, port, kLprMonitor, u"");
                return ERROR_SUCCESS;
            }
            const DWORD rc = DeleteMonitorPort(sp, row, kLprMonitor);
            // The registry key goes after the row, and only if the row was deleted. A port that is
            // busy or belongs to another monitor keeps its values.
            if (rc == ERROR_SUCCESS) DeleteLprPortKey(row->name);
            return rc;
        });
    });
}

// Status of one data-channel command.
DWORD XcvCommand(const std::u16string& target, std::u16string_view command, PBYTE in, DWORD cbIn, PBYTE out,
                 DWORD cbOut, PDWORD needed) {
    // The target is the text OpenPrinterA put in the handle: "M:" and a monitor's name, or "P:"
    // and a port's name. Both tags have two characters, hence substr(2).
    const bool monitor = target.rfind(u"M:", 0) == 0;
    const std::u16string name = target.substr(2);
    if (monitor && sql::Fold(name) == sql::Fold(kLocalMonitor)) return LocalPortCommand(command, in, cbIn);
    if (monitor && sql::Fold(name) == sql::Fold(kLprMonitor)) return LprPortCommand(command, in, cbIn);
    // Past this line the handle is for the Standard TCP/IP monitor or for one of its ports.
    if (monitor && sql::Fold(name) != sql::Fold(kStdTcpMonitor)) return ERROR_NOT_SUPPORTED;
    if (command == u"AddPort" || command == u"ConfigPort") {
        if (!in || cbIn < sizeof(PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
        PORT_DATA_1 d;
        // Copied to a local because the caller's bytes need not be aligned for PORT_DATA_1, and
        // the checks and the store then work on the same copy.
        std::memcpy(&d, in, sizeof d);
        // A monitor handle takes the port from the record. A port handle uses its own name and
        // ignores the one in the record, so ConfigPort cannot be turned to another port there.
        std::u16string port = monitor ? Field(d.sztPortName, 64) : name;
        if (!ValidPortName(port)) return ERROR_INVALID_PARAMETER;
        // One of the two is enough: readers take the IP address first and fall back to the host
        // name.
        if (Field(d.sztHostAddress, 49).empty() && Field(d.sztIPAddress, 16).empty()) return ERROR_INVALID_PARAMETER;
        PORT_DATA_1 old;
        // ReadPortData sees only this monitor's registry keys, so AddPort also asks FindPort
        // below. The two cases have different codes: ERROR_ALREADY_EXISTS for this monitor's port,
        // ERROR_DUP_NAME for a name found there.
        const bool exists = ReadPortData(port, old);
        if (command == u"AddPort" && exists) return ERROR_ALREADY_EXISTS;
        if (command == u"AddPort") {
            // A port of another monitor holds the name.
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            if (FindPort(sp, port)) return ERROR_DUP_NAME;
        }
        if (command == u"ConfigPort" && !exists) return ERROR_UNKNOWN_PORT;
        return StorePortData(port, d);
    }
    if (command == u"DeletePort") {
        // A monitor handle names the port in the input; a port handle deletes its own port. No
        // input gives an empty name, which ValidPortName turns into ERROR_UNKNOWN_PORT.
        std::u16string port = monitor ? Field(reinterpret_cast<const WCHAR*>(in), in ? cbIn / 2 : 0) : name;
        PORT_DATA_1 old;
        if (!ValidPortName(port) || !ReadPortData(port, old)) return ERROR_UNKNOWN_PORT;
        {
            // A port that a printer uses stays.
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            // The names are folded and compared here, one printer at a time, since printers.port
            // keeps the spelling given when the printer was added.
            sql::Stmt st(sp.Database(), "SELECT port FROM printers");
            while (st.Step())
                if (sql::Fold(rx::FromUtf8(st.Text(0))) == sql::Fold(port)) return ERROR_BUSY;
        }
        std::u16string path = std::u16string(kPortsKey) + port;
        if (LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str()); rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return static_cast<DWORD>(rc);  // the port stays, whole
        // The call before may have removed the key itself along with its contents, so
        // ERROR_FILE_NOT_FOUND counts as done.
        if (LONG rc = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str()); rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return static_cast<DWORD>(rc);
        return ERROR_SUCCESS;
    }
    if (command == u"GetConfigInfo" || command == u"IPAddress") {
        PORT_DATA_1 d;
        // These two queries need a port handle, as the input is not read for a name.
        if (monitor || !ReadPortData(name, d)) return ERROR_UNKNOWN_PORT;
        if (command == u"GetConfigInfo") {
            // The size is reported before the buffer is checked, so a caller can ask with no
            // buffer and call again with enough room.
            if (needed) *needed = sizeof d;
            if (!out || cbOut < sizeof d) return ERROR_INSUFFICIENT_BUFFER;
            std::memcpy(out, &d, sizeof d);
            return ERROR_SUCCESS;
        }
        std::u16string addr = Field(d.sztIPAddress, 16);
        if (addr.empty()) addr = Field(d.sztHostAddress, 49);
        // Counts bytes with the terminator: an address of 9 characters needs (9 + 1) * 2 = 20.
        DWORD bytes = static_cast<DWORD>((addr.size() + 1) * 2);
        if (needed) *needed = bytes;
        if (!out || cbOut < bytes) return ERROR_INSUFFICIENT_BUFFER;
        std::memcpy(out, addr.c_str(), bytes);
        return ERROR_SUCCESS;
    }
    return ERROR_NOT_SUPPORTED;
}

// Drops the jobs of a printer that are not being written; a job in progress
// is cancelled and dropped by its handle at the end of its document.
void PurgeJobs(Spooler& sp, int64_t printer, bool rows) {
    sql::Stmt jobs(sp.Database(), "SELECT id, spool FROM jobs WHERE printer = ? AND finished = 0");
    jobs.Bind(1, printer);
    // Rows are not deleted while the SELECT is still stepping over the same table; their ids are
    // collected and deleted after the loop.
    std::vector<int64_t> gone;
    while (jobs.Step()) {
        DWORD id = static_cast<DWORD>(jobs.Int(0));
        // A job active in this process is only marked. Its file and row are left alone here,
        // because its handle still uses them.
        if (auto live = sp.Active(id)) {
            live->cancelled = true;
        } else {
            // A job another process spools finds its row gone at its end,
            // and removes its file itself.
            if (!SpoolFileHeld(jobs.Text(1))) ::unlink(jobs.Text(1).c_str());
            gone.push_back(jobs.Int(0));
        }
    }
    // With rows false the job rows stay for the caller to deal with; DeletePrinter asks for this
    // and then removes the printer's row. Files and cancel marks are handled either way.
    if (!rows) return;
    sql::Stmt del(sp.Database(), "DELETE FROM jobs WHERE id = ?");
    for (int64_t id : gone) del.Bind(1, id).Run();
}

}  // namespace

namespace rx::spool {

// True only if the port's key opens and holds both a server and a queue; the texts themselves are
// dropped.
bool LprPortKept(std::u16string_view port) {
    std::u16string server, queue;
    return ReadLprPort(port, server, queue);
}

// Results are ignored, so a key that is already gone is no error and the caller learns of no
// failure.
void DeleteLprPortKey(std::u16string_view port) {
    const std::u16string path = std::u16string(kLprPortsKey) + std::u16string(port);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

// Turns a Standard TCP/IP port into a connection target, or nullopt if the name is not valid or
// has no key. The name is checked first because ReadPortData appends it to a registry path.
std::optional<Port> MonitorPort(std::u16string_view name) {
    if (!ValidPortName(name)) return std::nullopt;
    PORT_DATA_1 d;
    if (!ReadPortData(name, d)) return std::nullopt;
    Port p;
    p.kind = d.dwProtocol == PROTOCOL_LPR_TYPE ? Port::Lpr : Port::Tcp;
    p.host = rx::ToUtf8(Field(d.sztIPAddress, 16));
    if (p.host.empty()) p.host = rx::ToUtf8(Field(d.sztHostAddress, 49));
    // An LPR port added with number 0 is stored as 9100 by StorePortData, and here 9100 becomes
    // 515. A number such as 1515 is kept. An LPR port set to 9100 on purpose cannot be told from
    // the default and also gets 515.
    if (p.kind == Port::Lpr) {
        // An LPR port's number is the printer's LPD port (515) unless it was set.
        p.service = std::to_string(d.dwPortNumber && d.dwPortNumber != 9100 ? d.dwPortNumber : 515);
        p.queue = rx::ToUtf8(Field(d.sztQueue, 33));
        if (p.queue.empty()) p.queue = "print";
    } else {
        p.service = std::to_string(d.dwPortNumber ? d.dwPortNumber : 9100);
    }
    return p;
}

bool IsInternetPort(std::u16string_view text) {
    auto starts = [&](std::u16string_view p) { return text.size() > p.size() && WIEquals(text.substr(0, p.size()), p); };
    return starts(u"http://") || starts(u"https://");
}

// Tells whether a printer may be given this port. A stored port is accepted as it is; a URL need
// not be stored yet, but blanks, line breaks, quotes and angle brackets rule it out; other texts
// must parse as a port. AddNewPrinter relies on it before it stores a URL as a new port.
bool KnownPort(Spooler& sp, std::u16string_view text) {
    if (FindPort(sp, text)) return true;
    if (IsInternetPort(text)) return text.find_first_of(u" \r\n\t\"<>") == std::u16string_view::npos;
    return ParsePort(text, false).has_value();
}

// Resolves a printer's port text to where its data goes. The order decides: the TCP/IP monitor's
// registry keys, then the stored ports by their monitor, then a bare URL, then whatever ParsePort
// accepts. nullopt means there is no usable destination now, even if the port exists.
std::optional<Port> PrinterPort(Spooler& sp, std::u16string_view text) {
    if (auto p = MonitorPort(text)) return p;
    if (auto row = FindPort(sp, text)) {
        // Ports added by the Local Port monitor have no target, so their name serves: a port named
        // "\\srv\laser" is split as a UNC name below.
        std::u16string target = row->target.empty() ? row->name : row->target;
        Port p;
        if (WIEquals(row->monitor, u"Internet Port")) {
            p.kind = Port::Ipp;
            p.url = rx::ToUtf8(target);
            return p;
        }
        if (WIEquals(row->monitor, kLprMonitor)) {
            std::u16string server, queue;
            // The row alone is not enough: server and queue live in the registry, and without them
            // the port leads nowhere.
            if (!ReadLprPort(row->name, server, queue)) return std::nullopt;
            p.kind = Port::Lpr;
            p.host = rx::ToUtf8(server);
            p.service = "515";
            p.queue = rx::ToUtf8(queue);
            return p;
        }
        // Tests row->target, not target, because the fallback to the port's name would turn a
        // detached printer's "USB001" into a destination.
        if (WIEquals(row->monitor, kUsbMonitor)) {
            // A USB printer's device file, while the printer is attached.
            if (row->target.empty()) return std::nullopt;
            auto file = ParsePort(row->target, false);
            // Only a file target is accepted, and it is then marked as a device.
            if (!file || file->kind != Port::File) return std::nullopt;
            file->device = true;
            return file;
        }
        std::u16string server, share;
        if (SplitUnc(target, server, share)) {
            // A print server is another state root, named in the settings.
            std::string root = SpoolerSetting(u"Servers", server);
            // A server missing from the settings ends the search here; the UNC name is not tried
            // as a file path.
            if (root.empty()) return std::nullopt;
            p.kind = Port::Server;
            p.path = root;
            p.host = rx::ToUtf8(server);
            p.queue = rx::ToUtf8(share);
            return p;
        }
        // A device port ("LPT1:"; "USB001" is kept with its device file).
        if (!target.empty() && target.back() == u':') return DevicePort(target);
        return ParsePort(target, false);
    }
    if (IsInternetPort(text)) {
        Port p;
        p.kind = Port::Ipp;
        p.url = rx::ToUtf8(text);
        return p;
    }
    return ParsePort(text, false);
}

}  // namespace rx::spool

// Sorts the name into three kinds: ",XcvMonitor " or ",XcvPort " opens a data channel for
// XcvDataW, a UNC name opens a printer of another state root, and the rest goes to OpenPrinterW.
// The handle is cleared first, so it is null on the failures below.
BOOL OpenPrinterA(LPSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSA pDefault) {
    if (!phPrinter) return Fail(ERROR_INVALID_PARAMETER);
    *phPrinter = nullptr;
    std::u16string name = FromAnsi(pPrinterName);
    // Without defaults the access is 0, and a data channel is then refused, since it needs
    // SERVER_ACCESS_ADMINISTER.
    const DWORD access = pDefault ? pDefault->DesiredAccess : 0;
    for (const auto& [prefix, tagValue] : {std::pair{u",XcvMonitor ", u"M:"}, std::pair{u",XcvPort ", u"P:"}}) {
        // Before C++20 a lambda cannot capture a structured binding, so tag and p are ordinary
        // variables that it can.
        const char16_t* const tag = tagValue;
        std::u16string_view p(prefix);
        if (name.rfind(p, 0) != 0) continue;
        return Guard([&]() -> BOOL {
            if (!(access & SERVER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
            {
                Spooler& sp = Instance();
                std::lock_guard lock(sp.mu);
                if (sp.Stopped()) return Fail(RPC_S_SERVER_UNAVAILABLE);
            }
            std::u16string target = name.substr(p.size());
            // The TCP/IP and Local Port monitors are accepted without a lookup. Another name must
            // be the LPR monitor and be installed. For example, ",XcvMonitor Local Port" gives the
            // target "Local Port", which becomes "M:Local Port" in the handle.
            if (tag[0] == u'M' && sql::Fold(target) != sql::Fold(kStdTcpMonitor) &&
                sql::Fold(target) != sql::Fold(kLocalMonitor)) {
                // The LPR Port monitor, where the system has it.
                Spooler& sp = Instance();
                std::lock_guard lock(sp.mu);
                if (sql::Fold(target) != sql::Fold(kLprMonitor) || !MonitorInstalled(sp, target))
                    return Fail(ERROR_INVALID_PRINTER_NAME);
            }
            // A port channel opens only for a port that has its key in the TCP/IP monitor, so
            // local and LPR ports are managed through their monitor's channel.
            if (tag[0] == u'P' && !MonitorPort(target)) return Fail(ERROR_INVALID_PRINTER_NAME);
            auto h = std::make_shared<Handle>();
            h->xcv = std::u16string(tag) + target;
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            sp.Database();
            *phPrinter = sp.Add(std::move(h));
            return TRUE;
        });
    }
    std::u16string server, share;
    if (SplitUnc(name, server, share)) {
        // A printer shared by a print server (another state root).
        return Guard([&]() -> BOOL {
            std::string root = SpoolerSetting(u"Servers", server);
            if (root.empty()) return Fail(ERROR_INVALID_PRINTER_NAME);
            auto db = OpenStore(root);
            bool found = false;
            // The other root's printers are matched by share name, and only those marked as shared
            // count, so a share name left on an unshared printer does not open it.
            for (const auto& p : StorePrinters(*db))
                if ((p.attributes & PRINTER_ATTRIBUTE_SHARED) && sql::Fold(p.share) == sql::Fold(share)) found = true;
            if (!found) return Fail(ERROR_INVALID_PRINTER_NAME);
            auto h = std::make_shared<Handle>();
            // A remote printer is opened for printing only, whatever access was asked for.
            // DeletePrinter and the purge in SetPrinterA need PRINTER_ACCESS_ADMINISTER.
            h->access = PRINTER_ACCESS_USE;
            h->remote = name;
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            if (sp.Stopped()) return Fail(RPC_S_SERVER_UNAVAILABLE);
            *phPrinter = sp.Add(std::move(h));
            return TRUE;
        });
    }
    PRINTER_DEFAULTSW w{nullptr, nullptr, access};
    return OpenPrinterW(name.data(), phPrinter, &w);
}

// There are two results to check. The return value tells whether the channel could be used at all;
// the command's own outcome is in *pdwStatus, so a refused command still returns TRUE.
BOOL XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
              DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
    return Guard([&]() -> BOOL {
        if (!pszDataName || !pdwStatus) return Fail(ERROR_INVALID_PARAMETER);
        // The shared_ptr keeps the handle's data alive after the lock is released. The lock is not
        // held across XcvCommand, whose commands take sp.mu where they need it.
        std::shared_ptr<Handle> h;
        {
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            h = sp.Find(hXcv);
        }
        // A handle without an Xcv target, such as that of a printer, is refused. XcvCommand thus
        // gets a target with its two-character tag.
        if (!h || h->xcv.empty()) return Fail(ERROR_INVALID_HANDLE);
        if (pcbOutputNeeded) *pcbOutputNeeded = 0;
        *pdwStatus = XcvCommand(h->xcv, View(pszDataName), pInputData, cbInputData, pOutputData, cbOutputData,
                                pcbOutputNeeded);
        return TRUE;
    });
}

namespace {

// The texts of a printer to add, whichever call gave them.
struct NewPrinter {
    // AddPrinterA and AddPrinterW fill this by position, so a change in the order of the fields
    // must be made in both; as most are strings, the compiler would not notice a swap.
    std::u16string name, port, driver, processor, share, comment, location;
    DWORD attributes = 0;
};

// Declared early because both entry points stand before its definition.
HANDLE AddNewPrinter(const NewPrinter& info);

// Building a string from a null pointer is undefined, and callers may leave fields of the record
// null.
std::u16string WideOrEmpty(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

// Converts the narrow record to NewPrinter and leaves the rest to AddNewPrinter. The early
// failures set the last error directly, because this call returns a null handle where Fail gives a
// BOOL.
HANDLE AddPrinterA(LPSTR, DWORD Level, LPBYTE pPrinter) {
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    if (!pPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto& a = *reinterpret_cast<const PRINTER_INFO_2A*>(pPrinter);
    NewPrinter info{FromAnsi(a.pPrinterName), FromAnsi(a.pPortName),  FromAnsi(a.pDriverName),
                    FromAnsi(a.pPrintProcessor), FromAnsi(a.pShareName), FromAnsi(a.pComment),
                    FromAnsi(a.pLocation),      a.Attributes};
    return AddNewPrinter(info);
}

HANDLE AddPrinterW(LPWSTR, DWORD Level, LPBYTE pPrinter) {
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    if (!pPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto& w = *reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
    NewPrinter info{WideOrEmpty(w.pPrinterName),    WideOrEmpty(w.pPortName),  WideOrEmpty(w.pDriverName),
                    WideOrEmpty(w.pPrintProcessor), WideOrEmpty(w.pShareName), WideOrEmpty(w.pComment),
                    WideOrEmpty(w.pLocation),       w.Attributes};
    return AddNewPrinter(info);
}

namespace {

// Checks and adds the printer for both AddPrinter calls. h stays null until MakePrinter fills it,
// and any failure returns null.
HANDLE AddNewPrinter(const NewPrinter& info) {
    const std::u16string &name = info.name, &port = info.port, &driver = info.driver, &processor = info.processor,
                         &share = info.share;
    HANDLE h = nullptr;
    BOOL ok = Guard([&]() -> BOOL {
        // Backslash and comma are refused because OpenPrinterA gives them a meaning at the start
        // of a name: UNC names and the ",Xcv" prefixes.
        if (name.empty() || name.size() > 220 || name.find_first_of(u"\\,") != std::u16string::npos)
            return Fail(ERROR_INVALID_PRINTER_NAME);
        if ((info.attributes & PRINTER_ATTRIBUTE_SHARED) && share.empty()) return Fail(ERROR_INVALID_SHARENAME);
        Spooler& sp = Instance();
        // The printer is made whole (initialised by its driver, with the
        // driver's default DEVMODE) and opened before any other process
        // sees it: an installation at the same time finds it whole or not
        // at all. When its DEVMODE cannot be stored (a full disk) the
        // printer is not added, and the call fails with why.
        const DWORD e = MakePrinter(
            name,
            [&](bool& added, std::u16string& configFile) -> DWORD {
                // Each early return here comes before added is set, so added is true only once the
                // printer's row has been inserted.
                if (sp.Stopped()) return RPC_S_SERVER_UNAVAILABLE;
                if (!KnownPort(sp, port)) return ERROR_UNKNOWN_PORT;
                // An http:// or https:// port is made with its printer, as
                // the internet print provider does.
                if (IsInternetPort(port) && !FindPort(sp, port)) StorePort(sp, port, u"Internet Port", port);
                if (sp.PrinterByName(name)) return ERROR_PRINTER_ALREADY_EXISTS;
                auto d = sp.Driver(driver);
                if (!d) return ERROR_UNKNOWN_PRINTER_DRIVER;
                // WinPrint, in any case, and an empty name pass without a lookup; other processors
                // must have a row in print_processors.
                if (!processor.empty() && sql::Fold(processor) != sql::Fold(u"WinPrint")) {
                    sql::Stmt pp(sp.Database(), "SELECT 1 FROM print_processors WHERE folded = ?");
                    pp.Bind(1, sql::Fold(processor));
                    if (!pp.Step()) return ERROR_UNKNOWN_PRINTPROCESSOR;
                }
                const Environment* env = FindEnvironment(d->environment);
                // For a known environment the driver's file is named with its version directory;
                // otherwise the stored name is used as it is.
                configFile = env ? VersionDirectoryW(*env, d->version) + u"\\" + d->configFile : d->configFile;
                sql::Stmt st(sp.Database(),
                             "INSERT INTO printers(folded, name, driver, port, attributes, comment, location, "
                             "share_name) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
                // The driver is stored as d->name, the spelling of the driver found, not the one
                // the caller typed.
                st.Bind(1, sql::Fold(name)).Bind(2, rx::ToUtf8(name)).Bind(3, rx::ToUtf8(d->name));
                // Widened to 64 bits so that an attribute in the top bit stays positive:
                // 0x80000000 is stored as 2147483648.
                st.Bind(4, rx::ToUtf8(port)).Bind(5, static_cast<int64_t>(info.attributes));
                st.Bind(6, rx::ToUtf8(info.comment)).Bind(7, rx::ToUtf8(info.location));
                st.Bind(8, rx::ToUtf8(share)).Run();
                added = true;
                return ERROR_SUCCESS;
            },
            true, &h);
        return e == ERROR_SUCCESS ? TRUE : Fail(e);
    });
    return ok ? h : nullptr;
}

}  // namespace

// Needs a handle with administer access. The jobs are purged and the printer's row removed in one
// Write call, and FinishDepartedPrinters runs only after that has succeeded.
BOOL DeletePrinter(HANDLE hPrinter) {
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h || !h->printer) return Fail(ERROR_INVALID_HANDLE);
        if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
        sql::Db& db = sp.Database();
        if (!db.Write([&]() -> BOOL {
                // The handle may outlive the printer, for example when it was deleted through
                // another handle, so the row is looked up again.
                auto p = sp.Printer(h->printer);
                if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
                PurgeJobs(sp, p->id, false);
                RemovePrinterRow(db, *p);
                return TRUE;
            }))
            return FALSE;
        FinishDepartedPrinters(db);
        return TRUE;
    });
}

BOOL SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    // Level 0 carries no record, only a command, and purging is the one accepted here. Purging
    // deletes the rows of the jobs it drops, as the printer itself stays.
    if (Level == 0) {
        if (Command != PRINTER_CONTROL_PURGE) return Fail(ERROR_INVALID_PARAMETER);
        return Guard([&]() -> BOOL {
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            auto h = sp.Find(hPrinter);
            if (!h || !h->printer) return Fail(ERROR_INVALID_HANDLE);
            if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
            return sp.Database().Write([&]() -> BOOL {
                PurgeJobs(sp, h->printer, true);
                return TRUE;
            });
        });
    }
    if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (!pPrinter) return Fail(ERROR_INVALID_PARAMETER);
    const auto& a = *reinterpret_cast<const PRINTER_INFO_2A*>(pPrinter);
    std::u16string name = FromAnsi(a.pPrinterName), port = FromAnsi(a.pPortName), driver = FromAnsi(a.pDriverName),
                   comment = FromAnsi(a.pComment), location = FromAnsi(a.pLocation), share = FromAnsi(a.pShareName);
    // Starts zeroed, so fields not set below reach SetPrinterW as null or 0. The pointers refer to
    // the strings above, which must live until that call returns.
    PRINTER_INFO_2W w{};
    w.pPrinterName = name.data();
    w.pPortName = port.data();
    w.pDriverName = driver.data();
    w.pComment = comment.data();
    w.pLocation = location.data();
    w.pShareName = share.data();
    // The narrow records carry the stored DEVMODE bytes as they are (see
    // GetPrinterA), so they go back unchanged.
    w.pDevMode = static_cast<LPDEVMODEW>(a.pDevMode);
    w.Attributes = a.Attributes;
    return SetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(&w), Command);
}
