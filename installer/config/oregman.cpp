// ORegManC in registry mode (over the platform registry) and in INI mode.
#include "oregman.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "rx/paths.h"
#include "rx/wstr.h"

namespace {

// Both names are shared by the whole process and enter a registry path only when SetKey builds it.
// An object that already holds a subKey_ keeps its old prefix until it is opened again with a
// named key.
std::u16string g_companyName;
std::u16string g_appKey;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

void TrimLeft(std::u16string& s) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    s.erase(0, i);
}
void TrimRight(std::u16string& s) {
    while (!s.empty() && IsSpace(s.back())) s.pop_back();
}

std::u16string Text(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

std::u16string HexText(const void* data, DWORD size) {
    std::string s;
    char b[3];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(b, sizeof b, "%02X", static_cast<const unsigned char*>(data)[i]);
        s += b;
    }
    return rx::FromUtf8(s);
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads two digits per byte and stops at the first pair with a non-hex digit, at a lone last digit
// or once size bytes are filled. Bytes after the returned count keep their old content. "0AFF"
// gives 0*16+10 = 10 and 15*16+15 = 255, so the result is 2.
DWORD ParseHex(const std::u16string& text, void* buffer, DWORD size) {
    auto* out = static_cast<unsigned char*>(buffer);
    DWORD n = 0;
    for (size_t i = 0; n < size && i + 1 < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) break;
        out[n++] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return n;
}

// The registry allows a value without a name, but Find and Create pass over entries with an empty
// key. In INI mode the unnamed value is therefore kept under the key "None".
const WCHAR* ValueName(const WCHAR* name) { return name && *name ? name : u"None"; }

}  // namespace

ORegManC::ORegManC(HKEY rootKey, const WCHAR* productKey, const OREGVALUEDEF* valueTable)
    : rootKey_(rootKey), productKey_(Text(productKey)), valueTable_(valueTable) {}

ORegManC::~ORegManC() {
    if (openKey_) RegCloseKey(openKey_);
}

void ORegManC::SetCompanyName(const WCHAR* name) { g_companyName = Text(name); }
const WCHAR* ORegManC::GetCompanyName() { return g_companyName.c_str(); }
void ORegManC::SetAppKey(const WCHAR* key) { g_appKey = Text(key); }
// Takes the company name as it stands at the call, so SetCompanyName has to come first: "RXA"
// followed by "Setup" gives the application key "RXA\Setup".
void ORegManC::SetAppKeyFor(const WCHAR* name) { g_appKey = g_companyName + u"\\" + Text(name); }

// Works out subKey_ for the next open. A given sub wins; with null the current key is kept if
// there is one, otherwise the product key is used. INI mode stores a section name, so "Sub\Key"
// becomes "Sub-Key"; registry mode stores a path such as "Software\RXA\Setup\Prefs".
void ORegManC::SetKey(const WCHAR* sub) {
    std::u16string key;
    if (sub)
        key = sub;
    else if (!subKey_.empty() && iniMode_)
        key = subKey_;
    else
        key = productKey_;
    if (iniMode_) {
        for (char16_t& c : key)
            if (c == u'\\') c = u'-';
        subKey_ = key;
        return;
    }
    if (!sub && !subKey_.empty()) return;  // keeps the current key
    // The fallback is stored in the shared application key, so a company name set after this point
    // no longer changes it unless the application key is set again too.
    if (g_appKey.empty()) g_appKey = g_companyName + u"\\" + rx::FromUtf8("Setup");
    subKey_ = u"Software\\" + g_appKey + u"\\" + key;
}

int ORegManC::OpenRead(const WCHAR* sub) {
    SetKey(sub);
    if (iniMode_) {
        for (const auto& s : sections_)
            if (rx::WIEquals(s.name, subKey_)) return 1;
        return 0;
    }
    // The old handle must go before subKey_ is opened, because openKey_ is overwritten by the call
    // and the earlier key would stay open.
    Close();
    return RegOpenKeyExW(rootKey_, subKey_.c_str(), 0, KEY_QUERY_VALUE, &openKey_) == ERROR_SUCCESS ? 1 : 0;
}

int ORegManC::OpenWrite(const WCHAR* sub) {
    SetKey(sub);
    // No section is made yet in INI mode: Create adds it when the first value is set. A section
    // opened for writing but given no value therefore still makes OpenRead return 0.
    if (iniMode_) return 1;
    Close();
    return RegCreateKeyExW(rootKey_, subKey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &openKey_, nullptr) ==
                   ERROR_SUCCESS
               ? 1
               : 0;
}

// INI mode forgets the section, so the next open with null starts again from the product key.
// Registry mode drops only the handle and keeps subKey_, which lets a later open with null return
// to the same key.
void ORegManC::Close() {
    if (iniMode_) {
        subKey_.clear();
        return;
    }
    if (openKey_) RegCloseKey(openKey_);
    openKey_ = nullptr;
}

void ORegManC::GetString(WCHAR* out, const WCHAR* name, const WCHAR* def) {
    if (iniMode_) {
        GetIniString(subKey_.c_str(), ValueName(name), def, out, kRegStringChars);
        return;
    }
    WCHAR buf[kRegStringChars] = {};
    // One character less than the buffer is offered, which leaves room for the terminator written
    // below; a registry string may be stored without one. Longer values make the query fail and
    // give the default, not a cut text.
    DWORD type = 0, bytes = sizeof buf - sizeof(WCHAR);
    if (openKey_ && RegQueryValueExW(openKey_, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes) ==
                        ERROR_SUCCESS &&
        type == REG_SZ) {
        buf[std::min<DWORD>(bytes / sizeof(WCHAR), kRegStringChars - 1)] = 0;
        rx::WCopy(out, kRegStringChars, buf);
    } else {
        rx::WCopy(out, kRegStringChars, Text(def));
    }
}

void ORegManC::SetString(const WCHAR* name, const WCHAR* value) {
    if (iniMode_) {
        SetIniString(subKey_.c_str(), ValueName(name), value);
        return;
    }
    std::u16string v = Text(value);
    if (openKey_)
        RegSetValueExW(openKey_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       static_cast<DWORD>((v.size() + 1) * sizeof(WCHAR)));
}

int ORegManC::GetNumber(const WCHAR* name, int def) {
    if (iniMode_) return GetIniNumber(subKey_.c_str(), ValueName(name), def);
    DWORD type = 0, value = 0, bytes = sizeof value;
    if (openKey_ && RegQueryValueExW(openKey_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) ==
                        ERROR_SUCCESS &&
        type == REG_DWORD)
        return static_cast<int>(value);
    return def;
}

void ORegManC::SetNumber(const WCHAR* name, int value) {
    if (iniMode_) {
        SetIniNumber(subKey_.c_str(), ValueName(name), value);
        return;
    }
    DWORD v = static_cast<DWORD>(value);
    if (openKey_) RegSetValueExW(openKey_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

DWORD ORegManC::GetBinary(const WCHAR* name, void* buffer, DWORD size) {
    if (iniMode_) return GetIniBinary(subKey_.c_str(), ValueName(name), size, buffer);
    DWORD type = 0, bytes = size;
    // A value of another type, or one larger than size, counts as missing: the buffer is zeroed
    // and 0 returned, so a fixed-size block is never left half filled in registry mode.
    if (openKey_ && RegQueryValueExW(openKey_, name, nullptr, &type, static_cast<BYTE*>(buffer), &bytes) ==
                        ERROR_SUCCESS &&
        type == REG_BINARY)
        return bytes;
    if (buffer && size) std::memset(buffer, 0, size);
    return 0;
}

void ORegManC::SetBinary(const WCHAR* name, const void* data, DWORD size) {
    if (iniMode_) {
        SetIniBinary(subKey_.c_str(), ValueName(name), size, data);
        return;
    }
    if (openKey_) RegSetValueExW(openKey_, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

void ORegManC::LoadValues() {
    // The result is not checked, because without an open key each getter falls back by itself:
    // numbers and strings take the table's default and blocks become zeros.
    OpenRead(nullptr);
    auto* base = reinterpret_cast<unsigned char*>(this);
    for (const OREGVALUEDEF* d = valueTable_; d && d->kind != REGVAL_END; ++d) {
        // Offsets are counted from the start of this object, so the table must describe the class
        // derived from it and the base must lie at offset 0. The kind decides the type written
        // there, and a wrong offset or kind overwrites a neighbouring member.
        void* member = base + d->offset;
        switch (d->kind) {
        case REGVAL_NUMBER: *static_cast<int32_t*>(member) = GetNumber(d->name, d->defNumber); break;
        case REGVAL_BINARY: GetBinary(d->name, member, static_cast<DWORD>(d->blockSize)); break;
        case REGVAL_STRING: GetString(static_cast<WCHAR*>(member), d->name, d->defString); break;
        default: break;
        }
    }
    Close();
}

void ORegManC::SaveValues() {
    if (!OpenWrite(nullptr)) return;
    auto* base = reinterpret_cast<unsigned char*>(this);
    for (const OREGVALUEDEF* d = valueTable_; d && d->kind != REGVAL_END; ++d) {
        void* member = base + d->offset;
        switch (d->kind) {
        case REGVAL_NUMBER: SetNumber(d->name, *static_cast<int32_t*>(member)); break;
        case REGVAL_BINARY: SetBinary(d->name, member, static_cast<DWORD>(d->blockSize)); break;
        case REGVAL_STRING: SetString(d->name, static_cast<WCHAR*>(member)); break;
        default: break;
        }
    }
    Close();
}

void ORegManC::AddLine(std::u16string line) {
    TrimLeft(line);
    // The shortest useful line is two characters long, as in "a=". Blank lines have shrunk to
    // nothing by now, since TrimLeft also removes the line end.
    if (line.size() < 2) return;
    std::erase(line, u'\n');
    TrimRight(line);
    if (line.empty()) return;
    if (line[0] == u'[') {
        // Drops the first and the last character without looking at the latter: "[Common]" has 8
        // characters, and the 6 from position 1 are "Common".
        std::u16string name = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::u16string();
        // A last node whose name is still empty is filled instead of being followed by a new one.
        // The single blank KeyNode given to the section is the slot its first key takes, which is
        // why lookups skip empty keys.
        if (sections_.empty() || !sections_.back().name.empty())
            sections_.push_back(SectionNode{});
        sections_.back().name = name;
        sections_.back().keys.assign(1, KeyNode{});
        return;
    }
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos || eq == 0) return;
    // Key lines before the first section header have no section to go to.
    if (sections_.empty()) return;
    auto& keys = sections_.back().keys;
    if (keys.empty() || !keys.back().key.empty()) keys.push_back(KeyNode{});
    std::u16string key = line.substr(0, eq), value = line.substr(eq + 1);
    TrimRight(key);
    TrimLeft(value);
    // Each end is tested alone, so an opening or closing quote without its partner is removed too.
    // Blanks inside the quotes survive, because trimming happened before.
    if (!value.empty() && value.front() == u'"') value.erase(0, 1);
    if (!value.empty() && value.back() == u'"') value.pop_back();
    keys.back() = KeyNode{key, value};
}

int ORegManC::LoadIniFile(const WCHAR* path) {
    iniMode_ = 1;
    iniPath_ = Text(path);
    // Only a file is an INI file: a folder (the path of an INI whose name
    // its own INI lost) opens, but its reading fails.
    const std::string mapped = rx::MapPath(std::u16string_view(iniPath_));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(mapped, ec)) return 0;
    std::ifstream f(mapped, std::ios::binary);
    if (!f) return 0;
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return 0;  // a read error: no file to load
    }
    // A second byte of 0xFE, as in the mark FF FE of little-endian UTF-16, selects reading by
    // 16-bit units. Other files are split at line feeds and each line is converted from UTF-8.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        size_t units = bytes.size() / 2;  // an odd last byte is no unit
        std::u16string line;
        for (size_t i = 0; i < units; ++i) {
            char16_t u = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
            if (i == 0 && u == 0xFEFF) continue;
            line += u;
            if (u == u'\n') {
                AddLine(std::move(line));
                line.clear();
            }
        }
        // Units after the last line feed are not read.
    } else {
        size_t pos = 0;
        while (pos < bytes.size()) {
            size_t end = bytes.find('\n', pos);
            end = end == std::string::npos ? bytes.size() : end + 1;
            AddLine(rx::FromUtf8(std::string_view(bytes).substr(pos, end - pos)));
            pos = end;
        }
    }
    return 1;
}

// Searches only the first section with the name and returns its first matching key, both without
// regard to case. The pointer leads into the cache, so it holds only until the sections change.
const std::u16string* ORegManC::Find(const std::u16string& section, const std::u16string& key) const {
    for (const auto& s : sections_) {
        if (!rx::WIEquals(s.name, section)) continue;
        for (const auto& k : s.keys)
            if (!k.key.empty() && rx::WIEquals(k.key, key)) return &k.value;
        return nullptr;
    }
    return nullptr;
}

// Finds the entry as Find does, but adds the section or key when it is missing, taking over a
// blank last node first. Callers assign through the reference at once, because a later insertion
// may move the entry.
std::u16string& ORegManC::Create(const std::u16string& section, const std::u16string& key) {
    SectionNode* sec = nullptr;
    for (auto& s : sections_)
        if (rx::WIEquals(s.name, section)) {
            sec = &s;
            break;
        }
    if (!sec) {
        if (sections_.empty() || !sections_.back().name.empty()) sections_.push_back(SectionNode{});
        sec = &sections_.back();
        sec->name = section;
        sec->keys.assign(1, KeyNode{});
    }
    for (auto& k : sec->keys)
        if (!k.key.empty() && rx::WIEquals(k.key, key)) return k.value;
    if (sec->keys.empty() || !sec->keys.back().key.empty()) sec->keys.push_back(KeyNode{});
    sec->keys.back().key = key;
    return sec->keys.back().value;
}

int ORegManC::GetIniString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD size) {
    const std::u16string* v = Find(Text(section), Text(key));
    if (out && size) rx::WCopy(out, size, v ? *v : Text(def));
    return v ? 1 : 0;
}

void ORegManC::SetIniString(const WCHAR* section, const WCHAR* key, const WCHAR* value) {
    Create(Text(section), Text(key)) = Text(value);
}

void ORegManC::SetIniNumber(const WCHAR* section, const WCHAR* key, int number) {
    Create(Text(section), Text(key)) = rx::FromUtf8(std::to_string(number));
}

void ORegManC::SetIniBinary(const WCHAR* section, const WCHAR* key, DWORD size, const void* data) {
    Create(Text(section), Text(key)) = HexText(data, size);
}

int ORegManC::GetIniNumber(const WCHAR* section, const WCHAR* key, int def) {
    const std::u16string* v = Find(Text(section), Text(key));
    if (!v) return def;
    // Parsing stops at the first character that is no digit, so "12abc" gives 12 and a text
    // without a leading number gives 0. The default serves only for a missing key.
    return static_cast<int>(std::strtol(rx::ToUtf8(*v).c_str(), nullptr, 10));
}

DWORD ORegManC::GetIniBinary(const WCHAR* section, const WCHAR* key, DWORD size, void* buffer) {
    const std::u16string* v = Find(Text(section), Text(key));
    return v ? ParseHex(*v, buffer, size) : 0;
}

// Ends INI mode and discards the sections, including values set since loading, without writing
// them to the file. Later calls on the object go to the registry.
void ORegManC::ReleaseIniCache() {
    if (!iniMode_) return;
    iniMode_ = 0;
    sections_.clear();
}

size_t ORegManC::SectionCount() const { return sections_.size(); }
