// Restart.dat: fields, lines, files and the writer's order of lines.
#include "restartdat.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace {

const char kHex[] = "0123456789ABCDEF";

bool NeedsEscape(unsigned char b, bool utf8) {
    return b == '!' || b == '%' || b < 0x20 || b == 0x7F || (utf8 && b >= 0x80);
}

void Escape(std::string& out, std::string_view bytes, bool utf8) {
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (NeedsEscape(b, utf8)) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += ch;
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The text in the ANSI code page, or false when it does not come back
// unchanged.
bool ToAnsi(std::u16string_view text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    const int n = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    int len = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), n, nullptr, 0, nullptr, &usedDefault);
    if (len <= 0 || usedDefault) return false;
    out.resize(static_cast<size_t>(len));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), n, out.data(), len, nullptr, &usedDefault);
    if (usedDefault) return false;
    std::u16string back(static_cast<size_t>(n) * 2 + 2, u'\0');
    int m = MultiByteToWideChar(CP_ACP, 0, out.data(), len, back.data(), static_cast<int>(back.size()));
    return m == n && std::u16string_view(back.data(), static_cast<size_t>(m)) == text;
}

std::u16string FromAnsi(std::string_view bytes) {
    if (bytes.empty()) return {};
    std::u16string out(bytes.size() + 1, u'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string Hex(uint32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04x", code);
    return buf;
}

uint32_t ParseHex(std::string_view s) {
    uint32_t v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) break;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

int ParseDecimal(std::string_view s) {
    long v = 0;
    size_t i = 0;
    bool negative = !s.empty() && s[0] == '-';
    if (negative || (!s.empty() && s[0] == '+')) ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 0x7FFFFFFF) break;
    }
    return static_cast<int>(negative ? -v : v);
}

}  // namespace

std::string EncodeRestartField(std::u16string_view text) {
    std::string ansi, out;
    if (ToAnsi(text, ansi)) {
        Escape(out, ansi, false);
    } else {
        out = "%~";
        Escape(out, rx::ToUtf8(std::u16string(text)), true);
    }
    return out;
}

std::u16string DecodeRestartField(std::string_view field) {
    if (field.size() >= 2 && field[0] == '%' && field[1] == '~') return rx::FromUtf8(Unescape(field.substr(2)));
    return FromAnsi(Unescape(field));
}

std::string FormatRestartLine(const RestartLine& l) {
    std::string s;
    if (l.kind == RestartLine::Printer) {
        s = "PRT:" + EncodeRestartField(l.driver) + "!" + Hex(l.code) + "!" + EncodeRestartField(l.printer) + "!" +
            EncodeRestartField(l.port);
        if (l.isDefault) s += "!DEFAULT";
        if (!l.location.empty()) s += "!LOCATION:" + EncodeRestartField(l.location);
    } else if (l.kind == RestartLine::Driver) {
        s = "DRV:" + EncodeRestartField(l.driver) + "!" + Hex(l.code) + "!" + std::to_string(l.oscode);
    } else {
        return {};
    }
    s += "\r\n";
    if (s.size() > kRestartLineCap) return {};
    return s;
}

RestartLine ParseRestartLine(std::string_view t) {
    RestartLine l;
    if (t.size() + 2 > kRestartLineCap) return l;
    const size_t npos = std::string_view::npos;
    if (t.substr(0, 4) == "PRT:") {
        t.remove_prefix(4);
        size_t a = t.find('!');
        size_t b = a == npos ? npos : t.find('!', a + 1);
        size_t c = b == npos ? npos : t.find('!', b + 1);
        if (c == npos) return l;
        size_t d = t.find('!', c + 1);
        l.kind = RestartLine::Printer;
        l.driver = DecodeRestartField(t.substr(0, a));
        l.code = ParseHex(t.substr(a + 1, b - a - 1));
        l.printer = DecodeRestartField(t.substr(b + 1, c - b - 1));
        l.port = DecodeRestartField(t.substr(c + 1, d == npos ? npos : d - c - 1));
        if (d != npos && t.substr(d + 1, 7) == "DEFAULT") {
            l.isDefault = true;
            d = t.find('!', d + 1);
        }
        if (d != npos && t.substr(d + 1, 9) == "LOCATION:") l.location = DecodeRestartField(t.substr(d + 10));
        return l;
    }
    if (t.substr(0, 4) == "DRV:") {
        t.remove_prefix(4);
        size_t a = t.find('!');
        size_t b = a == npos ? npos : t.find('!', a + 1);
        if (b == npos) return l;
        l.kind = RestartLine::Driver;
        l.driver = DecodeRestartField(t.substr(0, a));
        l.code = ParseHex(t.substr(a + 1, b - a - 1));
        l.oscode = ParseDecimal(t.substr(b + 1));
        return l;
    }
    return l;
}

RestartFile SplitRestartFile(std::string_view contents) {
    RestartFile f;
    size_t at = 0;
    while (at < contents.size()) {
        size_t end = contents.find("\r\n", at);
        if (end == std::string_view::npos) {
            f.unterminated = std::string(contents.substr(at));
            break;
        }
        if (end == 0) break;  // a file that begins with an empty line holds nothing
        f.lines.emplace_back(contents.substr(at, end - at));
        at = end + 2;
    }
    return f;
}

bool ReadRestartBytes(const std::u16string& path, std::string& out) {
    std::ifstream in(rx::MapPath(std::u16string_view(path)), std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = ss.str();
    return true;
}

bool ReplaceRestartFile(const std::u16string& path, std::string_view bytes) {
    namespace fs = std::filesystem;
    const fs::path target = rx::MapPath(std::u16string_view(path));
    fs::path temp = target;
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        if (rx::FaultWrite(target.string())) out.setstate(std::ios::failbit);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

std::string ComposeRestartLines(const std::vector<RestartDriver>& drivers, int oscode,
                                const std::u16string& defaultPrinter, std::vector<std::u16string>* refused) {
    std::string out;
    struct Family {
        unsigned bits;
        int oscode;
    } const families[] = {{0x100, 13}, {0x80F800, 1280}, {0x800000, 2304}};
    for (const RestartDriver& d : drivers) {
        if (!d.loaded) continue;
        for (const Family& f : families) {
            if (!(static_cast<unsigned>(oscode) & f.bits)) continue;
            for (const RestartClient& c : d.clients) {
                if (c.oscode != f.oscode || !c.selected || !c.mediaHas) continue;
                RestartLine l;
                l.kind = RestartLine::Driver;
                l.driver = d.name;
                l.code = c.code;
                l.oscode = f.oscode;
                out += FormatRestartLine(l);
                break;
            }
        }
        if (!d.selected || !d.installed) continue;
        bool wrote = false;
        for (const RestartPrinter& p : d.printers) {
            RestartLine l;
            l.kind = RestartLine::Printer;
            l.driver = d.name;
            l.code = d.code;
            l.printer = p.name;
            l.port = p.port;
            l.location = p.location;
            l.isDefault = !defaultPrinter.empty() && p.name == defaultPrinter;
            std::string line = FormatRestartLine(l);
            if (line.empty()) {
                if (refused) refused->push_back(p.name);
                continue;
            }
            out += line;
            wrote = true;
        }
        if (!wrote && d.printers.empty()) {
            RestartLine l;
            l.kind = RestartLine::Driver;
            l.driver = d.name;
            l.code = d.code;
            l.oscode = oscode;
            out += FormatRestartLine(l);
        }
    }
    return out;
}
