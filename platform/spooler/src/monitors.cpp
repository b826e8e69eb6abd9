// The port monitors and their ports: the list of every port (EnumPortsA/W),
// the monitors in wide text, AddPortA and DeletePortA, and the state of the
// spooler service that the service control manager keeps here.
#include <algorithm>

#include "rx/paths.h"
#include "rx/process.h"
#include "rx/usbview.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "spooler.h"

using namespace rx::spool;
namespace sql = rx::sql;

namespace rx::spool {

namespace {

constexpr char16_t kTcpPortsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";

// The monitors whose ports are made in a dialog of the monitor, and the
// library that shows it (a system library of the platform).
const char16_t* MonitorUiLibrary(std::u16string_view monitor) {
    if (rx::WIEquals(monitor, kLprMonitor)) return u"lprmon.dll";
    if (rx::WIEquals(monitor, u"Local Port")) return u"localui.dll";
    return nullptr;
}

std::u16string Description(std::u16string_view monitor) {
    if (rx::WIEquals(monitor, kUsbMonitor)) return u"Virtual printer port for USB";
    return std::u16string(monitor);
}

// From Windows 2000 on, Plug and Play enumerates a USB printer as it is
// attached and the USB monitor has a port for it from then on; earlier
// systems make the port when the printer's USB driver is installed (the
// configuration manager's re-enumeration stores it).
bool PlugAndPlayUsbPorts() {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    return GetVersionExW(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 5;
}

// The USB monitor's ports of the printers attached now, each leading to the
// printer's device file (empty when the system gives it none).
std::vector<PortRow> AttachedUsbPorts() {
    std::vector<PortRow> out;
    if (!PlugAndPlayUsbPorts()) return out;
    for (const rx::UsbDevice& d : rx::UsbDevices())
        if (!d.port.empty()) out.push_back({FromUtf8(d.port), kUsbMonitor, FromUtf8(d.deviceFile)});
    return out;
}

// An attached printer's port joins the list; a port of that name kept in
// the store leads to the device file it has now. A port of another monitor
// keeps its name.
void MergeAttachedUsbPorts(std::vector<PortRow>& rows, const std::vector<PortRow>& usb) {
    for (const PortRow& u : usb) {
        auto same = std::find_if(rows.begin(), rows.end(),
                                 [&](const PortRow& r) { return sql::Fold(r.name) == sql::Fold(u.name); });
        if (same == rows.end())
            rows.push_back(u);
        else if (rx::WIEquals(same->monitor, kUsbMonitor) && !u.target.empty())
            same->target = u.target;
    }
}

// The ports the store and the registry keep (an LPR port only with its
// server and queue).
std::vector<PortRow> KeptPorts(Spooler& sp) {
    std::vector<PortRow> out;
    {
        sql::Stmt st(sp.Database(), "SELECT name, monitor, target FROM ports ORDER BY monitor, folded");
        while (st.Step()) {
            PortRow row{FromUtf8(st.Text(0)), FromUtf8(st.Text(1)), FromUtf8(st.Text(2))};
            // An LPR port whose server and queue went with the registry.
            if (rx::WIEquals(row.monitor, kLprMonitor) && !LprPortKept(row.name)) continue;
            out.push_back(std::move(row));
        }
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTcpPortsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            WCHAR sub[260];
            DWORD cch = 260;
            if (RegEnumKeyExW(key, i, sub, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            out.push_back({std::u16string(sub, cch), u"Standard TCP/IP Port", {}});
        }
        RegCloseKey(key);
    }
    return out;
}

}  // namespace

std::vector<PortRow> ListPorts(Spooler& sp) {
    std::vector<PortRow> out = KeptPorts(sp);
    MergeAttachedUsbPorts(out, AttachedUsbPorts());
    return out;
}

std::optional<PortRow> FindPort(Spooler& sp, std::u16string_view name) {
    std::vector<PortRow> rows = KeptPorts(sp);
    auto found = std::find_if(rows.begin(), rows.end(),
                              [&](const PortRow& r) { return sql::Fold(r.name) == sql::Fold(name); });
    // Only a name the USB monitor gives ("USB001") asks for the attached
    // printers, so that other ports never walk the device tree.
    const bool usbName = name.size() > 3 && rx::WIEquals(name.substr(0, 3), u"USB");
    if (usbName && (found == rows.end() || rx::WIEquals(found->monitor, kUsbMonitor))) {
        MergeAttachedUsbPorts(rows, AttachedUsbPorts());
        found = std::find_if(rows.begin(), rows.end(),
                             [&](const PortRow& r) { return sql::Fold(r.name) == sql::Fold(name); });
    }
    if (found == rows.end()) return std::nullopt;
    return *found;
}

bool PortInUse(Spooler& sp, std::u16string_view name) {
    sql::Stmt st(sp.Database(), "SELECT port FROM printers");
    while (st.Step())
        if (sql::Fold(FromUtf8(st.Text(0))) == sql::Fold(name)) return true;
    return false;
}

bool MonitorInstalled(Spooler& sp, std::u16string_view monitor) {
    for (const Spooler::MonitorRow& r : sp.Monitors())
        if (sql::Fold(r[0]) == sql::Fold(monitor)) return true;
    return false;
}

void StorePort(Spooler& sp, std::u16string_view name, std::u16string_view monitor, std::u16string_view target) {
    sql::Stmt st(sp.Database(), "INSERT OR REPLACE INTO ports(folded, name, monitor, target) VALUES(?, ?, ?, ?)");
    st.Bind(1, sql::Fold(name)).Bind(2, ToUtf8(name)).Bind(3, ToUtf8(monitor)).Bind(4, ToUtf8(target)).Run();
}

}  // namespace rx::spool

namespace {

template <class Ch>
BOOL EnumPortsT(DWORD Level, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    if (Level != 1 && Level != 2) return Fail(ERROR_INVALID_LEVEL);
    return Guard([&]() -> BOOL {
        std::vector<PortRow> rows;
        {
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            if (sp.Stopped()) return Fail(RPC_S_SERVER_UNAVAILABLE);
            rows = ListPorts(sp);
        }
        auto conv = [](std::u16string_view s) {
            if constexpr (sizeof(Ch) == 1)
                return ToAnsi(s);
            else
                return std::u16string(s);
        };
        if (rows.empty()) {  // nothing to list: success, as Windows answers
            *pcbNeeded = 0;
            return TRUE;
        }
        using Info2 = std::conditional_t<sizeof(Ch) == 1, PORT_INFO_2A, PORT_INFO_2W>;
        const size_t rec = Level == 1 ? sizeof(PORT_INFO_1A) : sizeof(Info2);
        BOOL ok = PackInto(buf, cbBuf, pcbNeeded, [&](LPBYTE out) {
            PackerT<Ch> pk(out, rec * rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                Info2 p{};
                p.pPortName = pk.Str(conv(rows[i].name));
                if (Level == 2) {
                    p.pMonitorName = pk.Str(conv(rows[i].monitor));
                    p.pDescription = pk.Str(conv(Description(rows[i].monitor)));
                    p.fPortType = PORT_TYPE_WRITE;
                }
                if (out) std::memcpy(out + i * rec, &p, rec);
            }
            return pk.size();
        });
        if (ok) *pcReturned = static_cast<DWORD>(rows.size());
        return ok;
    });
}

}  // namespace

BOOL EnumPortsA(LPSTR, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    return EnumPortsT<char>(Level, pPorts, cbBuf, pcbNeeded, pcReturned);
}

BOOL EnumPortsW(LPWSTR, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    return EnumPortsT<char16_t>(Level, pPorts, cbBuf, pcbNeeded, pcReturned);
}

namespace rx::spool {

const std::vector<Spooler::MonitorRow>& Spooler::Monitors() {
    sql::Db& db = Database();
    const sql::Db::Version now = db.CurrentVersion();
    // Windows' LPR Port monitor is there when the system has its TCP/IP
    // printing ([System] TcpIpPrinting=1 of the state root).
    const bool tcpIpPrinting = rx::SystemSetting(u"TcpIpPrinting") == u"1";
    if (monitorsRead_ && now == monitorsVersion_ && tcpIpPrinting == monitorsTcpIpPrinting_) return monitors_;
    monitorsRead_ = false;
    monitorsAnsiCp_ = 0;
    monitors_.clear();
    monitorsAnsi_.clear();
    {
        sql::Stmt st(db, "SELECT name, environment, dll FROM monitors ORDER BY folded");
        while (st.Step())
            monitors_.push_back({rx::FromUtf8(st.Text(0)), rx::FromUtf8(st.Text(1)), rx::FromUtf8(st.Text(2))});
    }
    const bool listed = std::any_of(monitors_.begin(), monitors_.end(),
                                    [](const MonitorRow& r) { return rx::WIEquals(r[0], kLprMonitor); });
    if (!listed && tcpIpPrinting) {
        monitors_.push_back({kLprMonitor, u"Windows NT x86", u"lprmon.dll"});
        std::sort(monitors_.begin(), monitors_.end(),
                  [](const MonitorRow& a, const MonitorRow& b) { return sql::Fold(a[0]) < sql::Fold(b[0]); });
    }
    monitorsVersion_ = now;
    monitorsTcpIpPrinting_ = tcpIpPrinting;
    monitorsRead_ = true;
    return monitors_;
}

const std::vector<std::array<std::string, 3>>& Spooler::MonitorsAnsi(UINT cp) {
    const std::vector<MonitorRow>& rows = Monitors();
    if (monitorsAnsiCp_ == cp) return monitorsAnsi_;
    monitorsAnsiCp_ = 0;
    monitorsAnsi_.clear();
    for (const MonitorRow& r : rows) monitorsAnsi_.push_back({ToAnsi(r[0], cp), ToAnsi(r[1], cp), ToAnsi(r[2], cp)});
    monitorsAnsiCp_ = cp;
    return monitorsAnsi_;
}

}  // namespace rx::spool

BOOL EnumMonitorsW(LPWSTR, DWORD Level, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    if (Level != 1 && Level != 2) return Fail(ERROR_INVALID_LEVEL);
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        if (sp.Stopped()) return Fail(RPC_S_SERVER_UNAVAILABLE);
        const std::vector<Spooler::MonitorRow>& rows = sp.Monitors();
        const size_t rec = Level == 1 ? sizeof(MONITOR_INFO_1W) : sizeof(MONITOR_INFO_2W);
        BOOL ok = PackInto(buf, cbBuf, pcbNeeded, [&](LPBYTE out) {
            Packer pk(out, rec * rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                MONITOR_INFO_2W m{};
                m.pName = pk.Str(rows[i][0]);
                if (Level == 2) {
                    m.pEnvironment = pk.Str(rows[i][1]);
                    m.pDLLName = pk.Str(rows[i][2]);
                }
                if (out) std::memcpy(out + i * rec, &m, rec);
            }
            return pk.size();
        });
        if (ok) *pcReturned = static_cast<DWORD>(rows.size());
        return ok;
    });
}

BOOL AddPortA(LPSTR, HWND hWnd, LPSTR pMonitorName) {
    return Guard([&]() -> BOOL {
        std::u16string monitor = FromAnsi(pMonitorName);
        {
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            if (sp.Stopped()) return Fail(RPC_S_SERVER_UNAVAILABLE);
            if (!MonitorInstalled(sp, monitor)) return Fail(ERROR_UNKNOWN_PRINT_MONITOR);
        }
        // The other monitors make their ports through their data channel or
        // with the printer.
        const char16_t* ui = MonitorUiLibrary(monitor);
        if (!ui) return Fail(ERROR_NOT_SUPPORTED);
        // The monitor's dialog asks for the port; the spooler is not held
        // meanwhile (the dialog makes the port through the data channel).
        HMODULE lib = LoadLibraryW(ui);
        if (!lib) return Fail(ERROR_MOD_NOT_FOUND);
        using AddPortUiFn = BOOL (*)(LPCWSTR, HWND, LPCWSTR, LPWSTR*);
        auto addPortUi = reinterpret_cast<AddPortUiFn>(GetProcAddress(lib, "AddPortUI"));
        if (!addPortUi) {
            FreeLibrary(lib);
            return Fail(ERROR_PROC_NOT_FOUND);
        }
        const BOOL made = addPortUi(nullptr, hWnd, monitor.c_str(), nullptr);
        const DWORD err = made ? ERROR_SUCCESS : GetLastError();
        FreeLibrary(lib);
        return made ? TRUE : Fail(err ? err : ERROR_CANCELLED);
    });
}

BOOL DeletePortA(LPSTR, HWND, LPSTR pPortName) {
    return Guard([&]() -> BOOL {
        std::u16string name = FromAnsi(pPortName);
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        if (sp.Stopped()) return Fail(RPC_S_SERVER_UNAVAILABLE);
        return sp.Database().Write([&]() -> BOOL {
            auto port = FindPort(sp, name);
            if (!port) return Fail(ERROR_UNKNOWN_PORT);
            if (PortInUse(sp, port->name)) return Fail(ERROR_BUSY);
            if (rx::WIEquals(port->monitor, u"Standard TCP/IP Port")) {
                std::u16string path = std::u16string(kTcpPortsKey) + u"\\" + port->name;
                RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
                RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
            } else {
                sql::Stmt del(sp.Database(), "DELETE FROM ports WHERE folded = ?");
                del.Bind(1, sql::Fold(port->name)).Run();
                if (rx::WIEquals(port->monitor, kLprMonitor)) DeleteLprPortKey(port->name);
            }
            return TRUE;
        });
    });
}

DWORD RxGetSpoolerState() {
    DWORD state = kServiceRunning;
    Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        state = sp.Stopped() ? kServiceStopped : kServiceRunning;
        return TRUE;
    });
    return state;
}

BOOL RxSetSpoolerState(DWORD state) {
    if (state != kServiceStopped && state != kServiceRunning) return Fail(ERROR_INVALID_PARAMETER);
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        return sp.Database().Write([&]() -> BOOL {
            sql::Stmt st(sp.Database(),
                         "INSERT OR REPLACE INTO service(name, state, owner) VALUES('Spooler', ?, ?)");
            st.Bind(1, static_cast<int64_t>(state)).Bind(2, state == kServiceStopped ? rx::ProcessMark() : "").Run();
            return TRUE;
        });
    });
}

BOOL RxSetUsbPort(LPCWSTR portName, LPCWSTR deviceFile) {
    std::u16string_view name = View(portName), file = View(deviceFile);
    if (name.empty() || name.size() > 63 || file.empty()) return Fail(ERROR_INVALID_PARAMETER);
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        return sp.Database().Write([&]() -> BOOL {
            auto row = FindPort(sp, name);
            if (row && !rx::WIEquals(row->monitor, kUsbMonitor)) return Fail(ERROR_ALREADY_EXISTS);
            StorePort(sp, name, kUsbMonitor, file);
            return TRUE;
        });
    });
}
