// The user's groups, the disk space and the Spooler service, as the OS
// profile says.
#include <sys/statvfs.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "internal.h"
#include "rx/paths.h"
#include "rx/security.h"
#include "rx/wstr.h"

namespace {

// An absent or empty setting takes the default; otherwise everything but exactly "0" is true, so
// the text "false" also switches a group on.
bool Setting(const char16_t* key, bool def) {
    std::u16string v = rx::SystemSetting(key);
    if (v.empty()) return def;
    return v != u"0";
}

// The header takes 8 bytes (revision, count and a six-byte authority) and each sub-authority 4, so
// a SID with two of them takes 16.
size_t SidLength(BYTE count) { return 8 + 4u * count; }


// Manager and service handles share this type and one kind tag, so isManager is what stops one
// from being used as the other.
struct Service {
    bool isManager;
};
constexpr const char* kServiceKind = "service";

}  // namespace

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

// Fails on each call, as Windows does for a thread that impersonates nobody; callers then usually
// turn to the process token.
BOOL OpenThreadToken(HANDLE, DWORD, BOOL, HANDLE* token) {
    if (token) *token = nullptr;
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
}

// Meant to be called twice: the size goes to returned before the buffer is checked, so a call with
// no buffer fails with ERROR_INSUFFICIENT_BUFFER but tells how much to allocate. The settings are
// read again on each call.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS cls, LPVOID info, DWORD length, PDWORD returned) {
    if (!token || !returned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (cls != TokenGroups) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY, world = SECURITY_WORLD_SID_AUTHORITY;
    struct Group {
        SID_IDENTIFIER_AUTHORITY auth;
        std::vector<DWORD> subs;
    };
    std::vector<Group> groups = {{world, {SECURITY_WORLD_RID}},
                                 {nt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}}};
    if (Setting(u"Administrator", true)) groups.push_back({nt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}});
    if (Setting(u"PowerUser", false))
        groups.push_back({nt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_POWER_USERS}});
    // The block holds the count, the array of entries, then the SIDs packed one after another. The
    // offset of Groups is used, not the size of TOKEN_GROUPS, which already includes room for an
    // entry.
    size_t head = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
    // Rounds up to a multiple of 8: 52 becomes 56, and 56 stays.
    head = (head + 7) & ~size_t{7};
    size_t need = head;
    // With the default settings the SIDs add 12 + 16 + 16 = 44 bytes. The fill loop advances by
    // the same SidLength, so it ends exactly at need.
    for (const auto& g : groups) need += SidLength(static_cast<BYTE>(g.subs.size()));
    *returned = static_cast<DWORD>(need);
    if (!info || length < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* tg = static_cast<TOKEN_GROUPS*>(info);
    BYTE* bytes = static_cast<BYTE*>(info);
    tg->GroupCount = static_cast<DWORD>(groups.size());
    size_t at = head;
    for (size_t i = 0; i < groups.size(); ++i) {
        auto* sid = bytes + at;
        auto* sa = reinterpret_cast<SID_AND_ATTRIBUTES*>(bytes + offsetof(TOKEN_GROUPS, Groups)) + i;
        sid[1] = 0;
        auto* s = reinterpret_cast<SID*>(sid);
        s->Revision = 1;
        s->SubAuthorityCount = static_cast<BYTE>(groups[i].subs.size());
        s->IdentifierAuthority = groups[i].auth;
        std::memcpy(sid + 8, groups[i].subs.data(), groups[i].subs.size() * sizeof(DWORD));
        // Points into the caller's own buffer: the SID lives as long as that block and must not go
        // to FreeSid.
        sa->Sid = sid;
        sa->Attributes = SE_GROUP_ENABLED;
        at += SidLength(s->SubAuthorityCount);
    }
    return TRUE;
}

// The caller owns the new SID and releases it with FreeSid. Only the first count values of s0 to
// s7 are used.
BOOL AllocateAndInitializeSid(SID_IDENTIFIER_AUTHORITY* auth, BYTE count, DWORD s0, DWORD s1, DWORD s2, DWORD s3,
                              DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* out) {
    if (!auth || !out || count > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A count of 0 needs just 8 bytes, but the block is written through a SID pointer and so is
    // never smaller than that struct.
    auto* sid = static_cast<BYTE*>(std::calloc(1, SidLength(count) < sizeof(SID) ? sizeof(SID) : SidLength(count)));
    if (!sid) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    auto* s = reinterpret_cast<SID*>(sid);
    s->Revision = 1;
    s->SubAuthorityCount = count;
    s->IdentifierAuthority = *auth;
    std::memcpy(sid + 8, subs, count * sizeof(DWORD));
    *out = sid;
    return TRUE;
}

// Null equals nothing, not even null. The counts are compared first, so that the length taken from
// one SID also holds for the other.
BOOL EqualSid(PSID a, PSID b) {
    if (!a || !b) return FALSE;
    const auto* x = static_cast<const BYTE*>(a);
    const auto* y = static_cast<const BYTE*>(b);
    if (x[1] != y[1]) return FALSE;
    return std::memcmp(x, y, SidLength(x[1])) == 0 ? TRUE : FALSE;
}

PVOID FreeSid(PSID sid) {
    std::free(sid);
    return nullptr;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR dir, ULARGE_INTEGER* avail, ULARGE_INTEGER* total, ULARGE_INTEGER* free) {
    std::string path = dir && *dir ? rx::MapPath(std::u16string_view(dir)) : rx::StateRoot();
    // A system folder the state root has not made yet lies on the root's
    // volume: the nearest folder that exists answers.
    const std::string root = rx::StateRoot();
    struct statvfs st {};
    // With root /s and a missing /s/a/b, this tries /s/a, then /s, and climbs no further. A path
    // that does not begin with the root is not shortened.
    while (!path.empty() && ::statvfs(path.c_str(), &st) != 0 && path.size() > root.size() &&
           path.compare(0, root.size(), root) == 0)
        path = path.substr(0, path.find_last_of('/'));
    if (path.empty() || ::statvfs(path.c_str(), &st) != 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // f_bavail leaves out the blocks reserved for the superuser. Both counts are in units of
    // f_frsize and are widened before multiplying.
    ULONGLONG freeBytes = static_cast<ULONGLONG>(st.f_bavail) * st.f_frsize;
    ULONGLONG totalBytes = static_cast<ULONGLONG>(st.f_blocks) * st.f_frsize;
    std::u16string mb = rx::SystemSetting(u"FreeSpaceMB");
    if (!mb.empty()) {
        // A setting of 500 gives 524288000 bytes; text that does not start with a number gives 0.
        // The total is then raised if needed, so free space never exceeds it.
        freeBytes = std::strtoull(rx::ToUtf8(mb).c_str(), nullptr, 10) * 1024ull * 1024ull;
        if (totalBytes < freeBytes) totalBytes = freeBytes;
    }
    if (avail) avail->QuadPart = freeBytes;
    if (total) total->QuadPart = totalBytes;
    if (free) free->QuadPart = freeBytes;
    return TRUE;
}

SC_HANDLE OpenSCManagerW(LPCWSTR machine, LPCWSTR, DWORD) {
    if (machine && *machine) {
        SetLastError(ERROR_ACCESS_DENIED);  // no other machines
        return nullptr;
    }
    return rx::detail::AddObject(kServiceKind, std::make_shared<Service>(Service{true}));
}

// The new object keeps no link to its manager, so the service handle does not depend on the
// manager staying open.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD) {
    auto m = std::static_pointer_cast<Service>(rx::detail::FindObject(manager, kServiceKind));
    if (!m || !m->isManager || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!rx::WIEquals(name, u"Spooler")) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return rx::detail::AddObject(kServiceKind, std::make_shared<Service>(Service{false}));
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    auto s = std::static_pointer_cast<Service>(rx::detail::FindObject(service, kServiceKind));
    if (!s || s->isManager || !status) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::memset(status, 0, sizeof *status);
    status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    // Only the exact text "stopped" reports a stopped service; a missing or different value means
    // running.
    status->dwCurrentState = rx::SystemSetting(u"SpoolerState") == u"stopped" ? SERVICE_STOPPED : SERVICE_RUNNING;
    return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE h) {
    // A handle not found under the service kind is refused here, before CloseHandle can act on it.
    if (!rx::detail::FindObject(h, kServiceKind)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(h);
}
