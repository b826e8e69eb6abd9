// The search workers of the driver manager and the installed-printer test.
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "drvmang.h"
#include "drvsearch.h"
#include "drvsnmp.h"
#include "ltlib.h"
#include "rx/uiactions.h"
#include "rx/winuser.h"
#include "rx/wstr.h"
#include "usbhelper.h"

// Called before the thread is created, so that Wait cannot see a count of 0 while a worker is
// about to start. Each Enter needs exactly one Leave, also when the thread fails to start.
void DrvMang::WorkerCount::Enter() {
    std::lock_guard lock(mu);
    ++running;
}

void DrvMang::WorkerCount::Leave() {
    std::lock_guard lock(mu);
    if (--running == 0) cv.notify_all();
}

void DrvMang::WorkerCount::Wait() {
    // The workers send their messages to windows of the waiting thread:
    // those are handled meanwhile, or the workers could never end.
    std::unique_lock lock(mu);
    while (running) {
        // The lock is given up while messages are handled; otherwise Leave could not lower the
        // count, and this loop would not end.
        lock.unlock();
        rx::ui::WaitForSentMessages(10);
        lock.lock();
    }
}

void DrvMang::WaitForWorkers() { workers_.Wait(); }

std::shared_ptr<const DRVINI_DATA> DrvMang::SnapshotDriverIni() const {
    // The worker reads its own copy, filled under the lock, so a reload during the search does not
    // change the data under it. Without a loaded Driver.ini the result is a default DRVINI_DATA,
    // not null.
    auto copy = std::make_shared<DRVINI_DATA>();
    std::lock_guard lock(iniMu_);
    if (const DRVINI_DATA* current = GetDriverIni()) copy->CopyFrom(*current);
    return copy;
}

namespace {

// The entries of one search: a contiguous array handed to the search window.
struct EntryArray {
    PRINTERENTRY* items = nullptr;
    // Counts the entries that are filled, not the size of the array; the SNMP search may use fewer
    // than it allocated.
    int count = 0;
    explicit EntryArray(int n) : items(n > 0 ? new PRINTERENTRY[static_cast<size_t>(n)] : nullptr) {}
    ~EntryArray() { delete[] items; }
};

// SendMessageW returns only after the window has handled the message. The workers rely on this:
// their array is deleted soon after, so the window must take what it needs while handling it.
void Send(HWND window, UINT msg, int count, PRINTERENTRY* entries) {
    if (window) SendMessageW(window, msg, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(entries));
}

// Null equals nothing, not even another null, so two missing names do not count as a match. Case
// matters.
bool SameText(const WCHAR* a, const WCHAR* b) { return a && b && std::u16string_view(a) == std::u16string_view(b); }

// Whether the URL's scheme is scheme and its host resolves to address.
bool UrlLeadsTo(const WCHAR* url, const char16_t* scheme, DWORD address) {
    std::u16string u(url ? url : u"");
    // With "://" included, the scheme "http" does not accept an "https" URL.
    std::u16string prefix = std::u16string(scheme) + u"://";
    if (u.compare(0, prefix.size(), prefix) != 0) return false;
    std::u16string host = u.substr(prefix.size());
    host = host.substr(0, host.find_first_of(u"/:"));
    DWORD a = ResolveIPv4Addr(host.c_str());
    // The failure values 0 and all ones are refused first, so two failed lookups do not pass for
    // the same device.
    return a != 0 && a != 0xFFFFFFFFu && a == address;
}

// The peer-to-peer port information file of the setup on Windows 9x, where
// the search asks it for the address behind a port; null elsewhere or when
// the setup names none.
const char* P2PPortInfo(const DrvMang& m) {
    if (!LTis9x(LTgetOSCode())) return nullptr;
    const std::string& file = m.GetMonitorSetup().portInfo;
    return file.empty() ? nullptr : file.c_str();
}

}  // namespace

// A printer counts as the device's when three tests hold in turn: its driver is that of a valid
// INF component, its port belongs to the monitor expected for the install type, and its port leads
// to the device. The answer is 1 or 0; with a slot, the printer's name is stored there too.
BYTE IsInstalled(const DRVINI_DATA* ini, int monitorKind, int kind, const WCHAR* address, const PRINTERENTRY* entries,
                 int index, WCHAR** slot, const char* p2pFile) {
    if (!ini) return 0;
    int osIndex = LTgetOSIndex(LTgetOSCode());
    int type = GetInstallType(kind, osIndex, monitorKind);
    if (type < 0) return 0;
    // The peer-to-peer and OSTREL types share the monitor test of their OS.
    const char* wantMonitor = GetPortMonitorName(osIndex, type);
    // Resolved once ahead of the loops, as a name lookup may be slow. Other kinds do not use it.
    DWORD deviceAddr = (kind == PRTKIND_IPP || kind == PRTKIND_IPPS) ? ResolveIPv4Addr(address) : 0;
    for (int c = 0; c < ini->componentCount; ++c) {
        const auto* comp = ini->components[static_cast<size_t>(c)].get();
        if (!comp || !comp->valid || comp->kind != COMPKIND_INF) continue;
        const auto& driver = static_cast<const DRVINI_COMP_INF*>(comp)->driverName;
        LTPRINTERINFOW* printers = nullptr;
        int ok = 0;
        int np = LTgetPrintersInfoW(&printers, &ok);
        LTPORTNAMEW* ports = nullptr;
        int nports = np > 0 ? LTgetPortNamesW(&ports) : 0;
        BYTE found = 0;
        // A hit ends the loop through found instead of returning, so that both lists are released
        // below on every pass.
        for (int p = 0; p < np && !found; ++p) {
            const LTPRINTERINFOW& pr = printers[p];
            if (!pr.driverName || driver != pr.driverName) continue;
            bool monitorFits = false;
            for (int k = 0; k < nports; ++k) {
                if (!SameText(ports[k].portName, pr.portName)) continue;
                // The table names some monitors by their library ("TCPMON.DLL"),
                // which the spooler reports by their own names.
                std::string monitor = LTansiText(ports[k].monitor ? ports[k].monitor : u"");
                // On osIndex 2 a port reported without a monitor is accepted as well, even where
                // the table names none.
                monitorFits = (wantMonitor && MonitorIs(monitor.c_str(), wantMonitor)) ||
                              (osIndex == 2 && monitor.empty());
                // The first port entry with the printer's port name decides, whether its monitor
                // fits or not.
                break;
            }
            if (!monitorFits) continue;
            bool device = false;
            switch (kind) {
                case PRTKIND_USB:
                    // For USB the entry's address holds the device's port name, so the caller must
                    // have filled it before this call.
                    device = entries && SameText(pr.portName, entries[index].address);
                    break;
                case PRTKIND_SNMP:
                case PRTKIND_TYPED:
                    device = address && LTisConnectedToW(pr.portName, address, p2pFile) != 0;
                    break;
                case PRTKIND_IPP:
                    device = UrlLeadsTo(pr.portName, u"http", deviceAddr);
                    break;
                case PRTKIND_IPPS:
                    device = UrlLeadsTo(pr.portName, u"https", deviceAddr);
                    break;
                default:
                    device = true;
            }
            if (!device) continue;
            // A printer already credited to an earlier entry is not given to a second one. Only
            // entries before index are compared, so callers must work through the array in
            // ascending order.
            if (kind != PRTKIND_USB && entries)
                for (int e = 0; e < index && device; ++e)
                    if (SameText(entries[e].installedName, pr.printerName)) device = false;
            if (!device) continue;
            if (slot) {
                WCHAR* copy = DupStrW(pr.printerName);
                // The former text is released with std::free, so the slot must hold null or memory
                // that std::free accepts.
                std::free(*slot);
                *slot = copy;
            }
            found = 1;
        }
        if (ports) LTreleasePortNamesW(ports);
        if (printers) LTreleasePrintersInfoW(printers);
        if (found) return 1;
    }
    return 0;
}

// Exactly one message is sent on each way out, with count 0 and null when nothing was found, so
// the window gets an answer either way.
DWORD threadSrchUSB(DrvMang* m) {
    const UINT msg = m->Messages().srchUSB;
    std::shared_ptr<const DRVINI_DATA> ini = m->SnapshotDriverIni();
    USBDEVINFO* list = nullptr;
    int n = GetUSBDeviceList(&list);
    // Holds indexes into list, not copies, so the list can be freed only after the ports have been
    // copied into the entries.
    std::vector<int> kept;
    for (int i = 0; i < n && list; ++i) {
        const USBDEVINFO& d = list[i];
        if (d.port[0] && IsSearchUSBID(ini.get(), d.vendorId, d.productId, d.idText)) kept.push_back(i);
    }
    if (kept.empty()) {
        if (list) FreeUSBDeviceList(list);
        Send(m->GetSearchWindow(), msg, 0, nullptr);
        return 0;
    }
    EntryArray entries(static_cast<int>(kept.size()));
    for (size_t j = 0; j < kept.size(); ++j) {
        PRINTERENTRY& e = entries.items[j];
        e.kind = PRTKIND_USB;
        e.displayName = DupStrW(ini->printerName.c_str());
        e.address = DupStrW(rx::FromUtf8(list[kept[j]].port).c_str());
        e.owner = m;
    }
    FreeUSBDeviceList(list);
    // Runs after all addresses are set, because IsInstalled compares each printer's port with the
    // entry's address.
    for (size_t j = 0; j < kept.size(); ++j)
        entries.items[j].installed =
            IsInstalled(ini.get(), m->GetMonitorKind(), PRTKIND_USB, nullptr, entries.items, static_cast<int>(j),
                        &entries.items[j].installedName);
    entries.count = static_cast<int>(kept.size());
    Send(m->GetSearchWindow(), msg, entries.count, entries.items);
    return 0;
}

// Starts the USB and the network search on detached threads and returns 1 in any case. A search
// that does not start is answered here with an empty result, so the window need not tell the cases
// apart.
int DrvMang::StartSearch(HWND window) {
    searchWnd_ = window;
    const DrvMangMessages& msgs = Messages();
    bool started = false;
    // The exchange lets only the caller that turns the flag from false to true start a thread. The
    // protocol test stands first, so an unsupported protocol leaves the flag untouched.
    if (IsProtocolSupported(1) && !usbSearching_.exchange(true)) {
        workers_.Enter();
        try {
            std::thread([this] {
                threadSrchUSB(this);
                // The flag is cleared before Leave: once the count drops, WaitForWorkers may
                // return, and the manager should not be used by this thread any more.
                usbSearching_ = false;
                workers_.Leave();
            }).detach();
            started = true;
        } catch (...) {
            // No thread runs that would undo these steps, so the flag and the count are taken back
            // here; otherwise later searches would be refused and Wait would not return.
            usbSearching_ = false;
            workers_.Leave();
        }
    }
    if (!started) Send(window, msgs.srchUSB, 0, nullptr);
    bool netStarted = false;
    if (!netSearching_.exchange(true)) {
        workers_.Enter();
        try {
            std::thread([this] {
                threadSrchSNMP(this);
                netSearching_ = false;
                workers_.Leave();
            }).detach();
            netStarted = true;
        } catch (...) {
            netSearching_ = false;
            workers_.Leave();
        }
    }
    if (!netStarted) Send(window, msgs.srchSNMP, 0, nullptr);
    return 1;
}

namespace {

// Whether this program run fixed the destination code from a device.
std::atomic<bool> g_destDetermined{false};

USHORT RecordFamily(const SNMPDEVINFO& r) {
    USHORT family;
    // Copied bytewise because the address field need not be aligned for a USHORT.
    std::memcpy(&family, r.address, sizeof family);
    return family;
}

// The record's address as text: dotted IPv4, or the IPv6 address with its
// scope ("%n") when it has one.
std::string RecordAddressText(const SNMPDEVINFO& r) {
    char text[INET6_ADDRSTRLEN + 16] = {};
    if (RecordFamily(r) == 2) {
        // The offsets follow the socket address layouts: an IPv4 address starts at byte 4, an IPv6
        // address at byte 8 with its scope at byte 24.
        inet_ntop(AF_INET, r.address + 4, text, sizeof text);
        return text;
    }
    inet_ntop(AF_INET6, r.address + 8, text, sizeof text);
    uint32_t scope;
    std::memcpy(&scope, r.address + 24, sizeof scope);
    std::string s = text;
    // A scope of 3 turns "fe80::1" into "fe80::1%3".
    if (scope) s += "%" + std::to_string(scope);
    return s.substr(0, 200);
}

}  // namespace

// Broadcasts, filters the answers by Driver.ini, keeps one record per device and turns the kept
// records into entries for the window. As in the USB search, every way out sends one message.
DWORD threadSrchSNMP(DrvMang* m) {
    const UINT msg = m->Messages().srchSNMP;
    std::shared_ptr<const DRVINI_DATA> ini = m->SnapshotDriverIni();
    DWORD target = 0xFFFFFFFFu;
    // Sets all host bits of the subnet, which gives its broadcast address: with a 24-bit mask the
    // last byte becomes 255. Without a subnet search the target stays all ones.
    if (m->IsSubnetSearchEnabled()) target = m->GetSearchSubnet() | ~m->GetSearchMask();
    SNMPDEVINFO* list = nullptr;
    int n = DrvSNMP_SearchBC(&list, target);
    // In the wizard's language where it has the text: the answers that
    // could not be read, and the requests that could not be sent.
    std::vector<std::string> unread =
        DrvSNMP_UnreadAnswerTexts(std::string(), m->LangString(u"UI.PrinterSelect", u"UnreadAnswer"));
    for (std::string& text : DrvSNMP_SendFailureTexts(m->LangString(u"UI.PrinterSelect", u"SendFailed")))
        unread.push_back(std::move(text));
    // Stored before the result message goes out, so the texts are in place when the window handles
    // it.
    m->SetUnreadAnswers(std::move(unread));
    const DWORD mode = GetDiscoverySettings().ipMode;
    std::vector<int> kept;
    for (int k = 0; k < n && list; ++k) {
        SNMPDEVINFO& r = list[k];
        if (!IsSearchSNMPID(ini.get(), r.objectId)) continue;
        if (!g_destDetermined.exchange(true)) {
            // Once per program run: the first matching device's fonts fix the
            // destination; a new one reads Driver.ini again for its codes.
            const bool v4 = RecordFamily(r) == 2;
            // Both font lists are requested before GetDeviceDestCode, which compares the record's
            // fonts with those in Setup.ini.
            for (int which : {1, 0}) {
                if (v4) DrvSNMP_GetFontList(which, &r);
                else DrvSNMP_GetFontListIPv6(which, &r);
            }
            WCHAR program[260] = {};
            DWORD len = GetModuleFileNameW(nullptr, program, 260);
            std::u16string setupIni(program, len);
            // Without a backslash rfind gives npos, npos + 1 wraps to 0, and the path is just
            // "Setup.ini".
            setupIni = setupIni.substr(0, setupIni.rfind(u'\\') + 1) + u"Setup.ini";
            int code = GetDeviceDestCode(setupIni.c_str(), &r);
            DrvIniSettings settings = GetDrvIniSettings();
            if (code != settings.destination) {
                settings.destination = static_cast<WORD>(code);
                SetDrvIniSettings(settings);
                m->ReloadDriverIni();
                // The old snapshot does not follow the reload. No record has been kept yet at this
                // point, so all kept ones are judged by the new data.
                ini = m->SnapshotDriverIni();
            }
        }
        // A device that answered from several addresses (over IPv4 and
        // IPv6, or from two addresses of one family) is kept once: of its
        // records with this MAC address that the search keeps, the first of
        // the preferred family ("6,4": IPv6, else IPv4), or the first when
        // none is of that family.
        if (r.mac[0]) {
            const USHORT preferred = mode == 64 || mode == 6 ? 23 : 2;
            int chosen = -1;
            // Scans the whole list from the start, so all records of one MAC address reach the
            // same choice. With IPv4 at 0, IPv6 at 3 and IPv6 preferred, both passes choose 3:
            // record 0 is skipped and 3 kept.
            for (int o = 0; o < n; ++o) {
                // The same id test as above, so a record that would be dropped cannot be chosen
                // and take its device with it.
                if (!SameText(r.mac, list[o].mac) || !IsSearchSNMPID(ini.get(), list[o].objectId)) continue;
                if (chosen < 0) chosen = o;
                if (RecordFamily(list[o]) == preferred) {
                    chosen = o;
                    break;
                }
            }
            if (chosen != k) continue;
        }
        DrvSNMP_GetIPPStatus(&r);
        kept.push_back(k);
    }
    if (kept.empty()) {
        std::free(list);
        Send(m->GetSearchWindow(), msg, 0, nullptr);
        return 0;
    }
    // Sized for all kept records; duplicates skipped below leave unused entries at the end, which
    // the count leaves out.
    EntryArray entries(static_cast<int>(kept.size()));
    std::vector<std::string> texts;
    for (int k : kept) {
        const SNMPDEVINFO& r = list[k];
        std::string text = RecordAddressText(r);
        // Catches repeated addresses the MAC test let through, such as records without a MAC
        // address.
        if (std::find(texts.begin(), texts.end(), text) != texts.end()) continue;
        texts.push_back(text);
        const int j = entries.count;
        PRINTERENTRY& e = entries.items[j];
        std::u16string address = rx::FromUtf8(text);
        e.owner = m;
        e.kind = PRTKIND_SNMP;
        e.address = DupStrW(address.c_str());
        const int monitor = m->GetMonitorKind();
        const char* p2p = P2PPortInfo(*m);
        // Needs e.address set and the entries before j finished, since their installedName values
        // show which printers are taken.
        e.installed = IsInstalled(ini.get(), monitor, PRTKIND_SNMP, e.address, entries.items, j, &e.installedName, p2p);
        // No slot is passed here, so the name found by the SNMP test stays and only the flag is
        // set.
        if (r.ippEnabled) e.installedIPP = IsInstalled(ini.get(), monitor, PRTKIND_IPP, e.address, entries.items, j, nullptr);
        if (r.ippsEnabled)
            e.installedIPPS = IsInstalled(ini.get(), monitor, PRTKIND_IPPS, e.address, entries.items, j, nullptr);
        e.deviceName = DupStrW(r.name);
        e.deviceDesc = DupStrW(r.description);
        e.deviceLocation = DupStrW(r.location);
        if (m->GetAutoIPHandling()) e.autoIP = r.reserved ? 1 : 0;
        if (m->IsProtocolSupported(0x08 | 0x10)) e.ippLevel = r.ippsEnabled ? 2 : (r.ippEnabled ? 1 : 0);
        if (RecordFamily(r) == 2) std::memcpy(&e.ipv4, r.address + 4, 4);
        else std::memcpy(e.ipv6, r.address + 8, 16);
        // The shown name falls back from the device's name to its description and then to the
        // printer name of Driver.ini. The short name is set only from the device's own name.
        if (r.name[0]) {
            e.displayName = DupStrW(r.name);
            e.baseName = TruncateToBytes(r.name, 31);
            e.shortName = TruncateToBytes(r.name, 15);
        } else if (r.description[0]) {
            e.displayName = DupStrW(r.description);
            if (m->GetUseSysDesc() == 1) e.baseName = TruncateToBytes(r.description, 31);
        } else {
            e.displayName = DupStrW(ini->printerName.c_str());
        }
        e.duplexCap = r.duplexStatus;
        // Raised only once the entry is complete, so a skipped record leaves no gap and the next
        // one takes index j + 1.
        ++entries.count;
    }
    std::free(list);
    Send(m->GetSearchWindow(), msg, entries.count, entries.items);
    return 0;
}
