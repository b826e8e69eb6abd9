// mediatext OUT [--reflow] IN [[--reflow] IN]...: writes the UTF-8 files IN,
// one after the other, as one UTF-16 little-endian file OUT with a
// byte-order mark and CR LF line ends, as the installer reads its Unicode
// INI, licence and readme files. With --reflow before an input, each
// paragraph of that input (lines up to a blank line) becomes one line, so
// that the licence page's edit control wraps it to its own width; a
// paragraph with a line indented by 16 or more blanks (a centred title)
// keeps its lines. Blank-padded margins are dropped either way in a
// reflowed input.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool ReadFile(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// UTF-8 to UTF-16; false with the byte offset of the first bad sequence.
bool ToUtf16(const std::string& s, std::u16string& out, size_t& bad) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        int extra = 0;
        if (c < 0x80) cp = c;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0) cp = c & 0x07, extra = 3;
        else {
            bad = i;
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                bad = i;
                return false;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            bad = i;
            return false;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

size_t Indent(const std::string& s) {
    size_t n = s.find_first_not_of(' ');
    return n == std::string::npos ? 0 : n;
}

std::string Reflow(const std::string& text) {
    std::vector<std::vector<std::string>> paragraphs;
    std::vector<std::string> cur;
    for (const std::string& l : Lines(text)) {
        if (Trim(l).empty()) {
            if (!cur.empty()) paragraphs.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(l);
        }
    }
    if (!cur.empty()) paragraphs.push_back(cur);
    std::string out;
    for (const auto& p : paragraphs) {
        bool title = false;
        for (const std::string& l : p) title = title || Indent(l) >= 16;
        if (!out.empty()) out += "\n";
        std::string joined;
        for (const std::string& l : p) {
            if (!joined.empty()) joined += title ? "\n" : " ";
            joined += Trim(l);
        }
        out += joined + "\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mediatext OUT [--reflow] IN [[--reflow] IN]...\n");
        return 2;
    }
    std::u16string text = u"\uFEFF";
    bool reflow = false;
    int inputs = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--reflow") {
            reflow = true;
            continue;
        }
        std::string bytes;
        if (!ReadFile(argv[i], bytes)) {
            std::fprintf(stderr, "mediatext: cannot read %s\n", argv[i]);
            return 1;
        }
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        if (reflow) bytes = Reflow(bytes);
        reflow = false;
        std::u16string part;
        size_t bad = 0;
        if (!ToUtf16(bytes, part, bad)) {
            std::fprintf(stderr, "mediatext: %s is not UTF-8 (byte %zu)\n", argv[i], bad);
            return 1;
        }
        // Line ends become CR LF; a last line gets its line end too.
        for (size_t k = 0; k < part.size(); ++k) {
            if (part[k] == u'\r') continue;
            if (part[k] == u'\n') text += u'\r';
            text += part[k];
        }
        if (!part.empty() && part.back() != u'\n') text += u"\r\n";
        ++inputs;
    }
    if (inputs == 0) {
        std::fprintf(stderr, "mediatext: no input\n");
        return 2;
    }
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    const std::string tmp = std::string(argv[1]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
            std::fprintf(stderr, "mediatext: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "mediatext: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
