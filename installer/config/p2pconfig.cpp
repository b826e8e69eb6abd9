// P2P.ini and the version compare of the peer-to-peer monitor.
#include "p2pconfig.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ltconfig.h"
#include "rx/paths.h"
#include "rx/winver.h"

namespace {

// A null or empty folder gives the bare name. A separator is added only when the folder ends in
// neither kind of slash, so "D:\media\P2P" and "D:\media\P2P\" both lead to the same file.
std::string Join(const char* folder, const std::string& name) {
    std::string f = folder ? folder : "";
    if (!f.empty() && f.back() != '\\' && f.back() != '/') f += '\\';
    return f + name;
}

std::string Read(const std::string& ini, const char* section, const char* key, const char* def, size_t width) {
    std::vector<char> buf(width);
    DWORD size = static_cast<DWORD>(width);
    LTgetProfileString(section, key, def, buf.data(), &size, ini.c_str());
    return std::string(buf.data());
}

// The first name of a comma-separated list, without folders; empty when it
// is not a plain file name.
std::string FileNameOf(const std::string& list) {
    std::string first = list.substr(0, list.find(','));
    size_t slash = first.find_last_of("\\/");
    std::string name = slash == std::string::npos ? first : first.substr(slash + 1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    // The name is about to be joined to a folder. Refusing "..", "." and names with a colon keeps
    // the result a file directly in that folder and off another drive. "ZTP-P2PJ.DLL,ZTPJ.HLP"
    // gives "ZTP-P2PJ.DLL".
    if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos) return {};
    return name;
}

bool Exists(const std::string& winPath) {
    std::error_code ec;
    return std::filesystem::is_regular_file(rx::MapPath(std::string_view(winPath)), ec);
}

std::vector<std::string> LangIds(const std::string& ini) {
    std::string ids = Read(ini, "Install", "LangIDs", "", kP2PListBytes);
    std::vector<std::string> out;
    size_t pos = 0;
    // Running while pos equals the size is harmless, since an empty entry is dropped, and end + 1
    // always moves past the text at last. For "0409,0411" pos goes 0, 5, 10 and stops, as the
    // length is 9.
    while (pos <= ids.size()) {
        size_t end = ids.find(',', pos);
        if (end == std::string::npos) end = ids.size();
        std::string id = ids.substr(pos, end - pos);
        while (!id.empty() && id.front() == ' ') id.erase(0, 1);
        while (!id.empty() && id.back() == ' ') id.pop_back();
        if (!id.empty()) out.push_back(id);
        pos = end + 1;
    }
    return out;
}

// Four hex digits are the most a WORD holds, so longer ids are refused. 0 stands for an invalid
// id, which callers then treat as no language.
WORD ParseId(const std::string& id) {
    if (id.empty() || id.size() > 4) return 0;
    unsigned v = 0;
    for (char c : id) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return 0;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return static_cast<WORD>(v);
}

std::string LangSection(WORD id) {
    char b[16];
    std::snprintf(b, sizeof b, "Install.%04X", id);
    return b;
}

}  // namespace

int GetFileVersionParts(WORD parts[4], const char* path) {
    if (!parts || !path) return 0;
    DWORD size = GetFileVersionInfoSizeA(path, nullptr);
    if (!size) return 0;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data())) return 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len) || len < sizeof *fixed) return 0;
    // The fixed block packs two parts in each 32-bit half. Version 2.57.1234.5 is stored as
    // 0x00020039 and 0x04D20005, and shifting and masking give back the four numbers.
    parts[0] = static_cast<WORD>(fixed->dwFileVersionMS >> 16);
    parts[1] = static_cast<WORD>(fixed->dwFileVersionMS & 0xFFFF);
    parts[2] = static_cast<WORD>(fixed->dwFileVersionLS >> 16);
    parts[3] = static_cast<WORD>(fixed->dwFileVersionLS & 0xFFFF);
    return 1;
}

// Returns 1 when the package's monitor should replace the installed one, that is when it is newer
// or no installed version can be read. The language is found first and is reported whatever the
// comparison gives.
int CheckP2PMonitorVersion(const char* p2pFolder, const char* systemFolder, WORD* installedLang) {
    if (installedLang) *installedLang = 0;
    std::string ini = Join(p2pFolder, "P2P.ini");
    for (const std::string& id : LangIds(ini)) {
        std::string section = "Install." + id;
        std::string name = FileNameOf(Read(ini, section.c_str(), "CopyToSys", "", kP2PListBytes));
        // The presence of a language's own library is the only sign of that language; the first id
        // in LangIDs order with its file in the system folder wins.
        if (!name.empty() && Exists(Join(systemFolder, name))) {
            if (installedLang) *installedLang = ParseId(id);
            break;
        }
    }
    WORD package[4], installed[4];
    std::string monitor = FileNameOf(Read(ini, "Install", "MonitorFile", "ZTP-P2P.DLL", kP2PNameBytes));
    // The package is read before the installed file, so a package without a readable version gives
    // 0 even when nothing is installed.
    if (monitor.empty() || !GetFileVersionParts(package, Join(p2pFolder, monitor).c_str())) return 0;
    std::string sys = FileNameOf(Read(ini, "Install", "CopyToSys", "ZTP-P2P.DLL", kP2PListBytes));
    if (sys.empty() || !GetFileVersionParts(installed, Join(systemFolder, sys).c_str())) return 1;
    for (int i = 0; i < 4; ++i)
        if (package[i] != installed[i]) return package[i] > installed[i] ? 1 : 0;
    return 0;
}

// Returns 1 also when there is nothing to add; 0 means the value did not fit and the list is
// unchanged.
int AppendIniList(char* list, size_t capacity, const char* section, const char* key, const char* iniPath) {
    if (!list || !capacity) return 0;
    char value[1000];
    DWORD size = sizeof value;
    if (!LTgetProfileString(section, key, "", value, &size, iniPath) || size == 0) return 1;
    size_t used = std::strlen(list);
    // Counts the comma, needed only after an earlier entry, and the terminator. With 7 characters
    // present and 7 to add, 7 + 1 + 7 + 1 = 16 bytes are required.
    size_t need = used + (used ? 1 : 0) + size + 1;
    if (need > capacity) return 0;
    if (used) list[used++] = ',';
    std::memcpy(list + used, value, size + 1);
    return 1;
}

// Both buffers must hold kP2PListBytes. They are emptied at the start and again when a list does
// not fit, so a result of 0 never leaves a partial list to act on.
int GetP2PMonitorFileNames(const char* p2pFolder, const char* systemFolder, char* systemFiles, char* windowsFiles) {
    if (systemFiles) systemFiles[0] = 0;
    if (windowsFiles) windowsFiles[0] = 0;
    if (!systemFiles || !windowsFiles) return 0;
    std::string ini = Join(p2pFolder, "P2P.ini");
    std::string copyToSys = Read(ini, "Install", "CopyToSys", "ZTP-P2P.DLL", kP2PListBytes);
    std::string sys = FileNameOf(copyToSys);
    if (sys.empty() || !Exists(Join(systemFolder, sys))) return 0;
    WORD lang = 0;
    // Only the installed language is wanted here. It stays 0 when no language library is found,
    // which selects the general help files below.
    CheckP2PMonitorVersion(p2pFolder, systemFolder, &lang);
    char sysList[kP2PListBytes], helpList[kP2PListBytes];
    std::snprintf(windowsFiles, kP2PListBytes, "%s", Read(ini, "Install", "CopyToWin", "ZTP-P2P.INI", kP2PListBytes).c_str());
    std::snprintf(sysList, sizeof sysList, "%s", copyToSys.c_str());
    helpList[0] = 0;
    if (!lang) {
        std::snprintf(helpList, sizeof helpList, "%s",
                      Read(ini, "Install", "CopyHelp", "ZTP2PSETUP.HLP,ZTP2PSETUP.cnt", kP2PListBytes).c_str());
    } else {
        std::string section = LangSection(lang);
        if (!AppendIniList(windowsFiles, kP2PListBytes, section.c_str(), "CopyToWin", ini.c_str()) ||
            !AppendIniList(sysList, sizeof sysList, section.c_str(), "CopyToSys", ini.c_str()) ||
            !AppendIniList(helpList, sizeof helpList, section.c_str(), "CopyHelp", ini.c_str())) {
            systemFiles[0] = windowsFiles[0] = 0;
            return 0;
        }
    }
    std::string joined = std::string(sysList) + "," + helpList;
    if (joined.size() + 1 > kP2PListBytes) {
        windowsFiles[0] = 0;
        return 0;
    }
    // The list is put together in local storage and copied once its length is known to fit, so
    // systemFiles holds either the whole list or nothing.
    std::memcpy(systemFiles, joined.c_str(), joined.size() + 1);
    return 1;
}
