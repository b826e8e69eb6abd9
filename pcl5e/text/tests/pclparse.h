// Reading back what the text code writes: PCL escape sequences (with the
// binary data of the W commands) and plain bytes, and small font helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace pclparse {

struct Cmd {
    char p = 0;        // parameter character after ESC ('(', ')', '*', '&', '%'); 0 for plain bytes
    char g = 0;        // group character or 0
    char t = 0;        // terminator, upper case
    long v = 0;
    std::string data;  // W data, or the plain bytes
    // A run of plain bytes has p and t at 0, so its name is two NUL characters and cannot equal a
    // printable command name.
    std::string Name() const { return std::string(1, p) + (g ? std::string(1, g) : "") + t; }
};

// Splits the stream into one Cmd per parameter. In a combined sequence a lower-case terminator
// means that another parameter follows under the same prefix: ESC*c16001d2F gives *cD with 16001
// and *cF with 2.
inline std::vector<Cmd> Parse(const std::string& s) {
    std::vector<Cmd> out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '\033') {
            Cmd c;
            while (i < s.size() && s[i] != '\033') c.data += s[i++];
            out.push_back(c);
            continue;
        }
        ++i;
        if (i >= s.size()) break;
        char p = s[i++];
        char g = 0;
        // The group is optional: ESC%1A has none, because a digit follows the parameter character.
        if (i < s.size() && s[i] >= 'a' && s[i] <= 'z') g = s[i++];
        for (;;) {
            Cmd c;
            c.p = p;
            c.g = g;
            bool neg = false;
            if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
            long v = 0;
            while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) {
                // The decimal point is dropped, not applied, so 12.5 is stored as 125.
                if (s[i] != '.') v = v * 10 + (s[i] - '0');
                ++i;
            }
            c.v = neg ? -v : v;
            // A sequence cut off before its terminator is discarded.
            if (i >= s.size()) break;
            char t = s[i++];
            bool more = t >= 'a' && t <= 'z';
            c.t = more ? char(t - 32) : t;
            // W data is taken by its count and never scanned, because binary data may contain ESC
            // bytes. If the count runs past the end, the data is shorter and parsing stops.
            if (c.t == 'W') {
                c.data = s.substr(i, size_t(c.v));
                i += size_t(c.v);
            }
            out.push_back(c);
            if (!more) break;
        }
    }
    return out;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Big-endian read. The uint8_t casts keep bytes above 0x7F from being sign-extended. There is no
// range check, so o + 1 must lie inside the string.
inline uint16_t U16(const std::string& s, size_t o) {
    return uint16_t((uint8_t(s[o]) << 8) | uint8_t(s[o + 1]));
}
inline uint32_t U32(const std::string& s, size_t o) { return (uint32_t(U16(s, o)) << 16) | U16(s, o + 2); }

// Overwrites bytes in place; the vector must already reach o + 2.
inline void Put16(std::vector<uint8_t>& v, size_t o, uint32_t x) {
    v[o] = uint8_t(x >> 8);
    v[o + 1] = uint8_t(x);
}
inline void Put32(std::vector<uint8_t>& v, size_t o, uint32_t x) {
    Put16(v, o, x >> 16);
    Put16(v, o + 2, x & 0xFFFF);
}

// A TrueType file from tables (tag -> bytes), in tag order.
inline std::vector<uint8_t> BuildSfnt(const std::map<std::string, std::vector<uint8_t>>& tables) {
    size_t n = tables.size();
    // The directory's space is reserved first, so f.size() is each table's final file offset. With
    // two tables the first one starts at 12 + 32 = 44.
    std::vector<uint8_t> f(12 + 16 * n, 0);
    Put32(f, 0, 0x00010000);
    Put16(f, 4, uint32_t(n));
    size_t e = 12;
    for (const auto& [tag, data] : tables) {
        uint32_t off = uint32_t(f.size());
        uint32_t sum = 0;
        // Sums big-endian 32-bit words modulo 2^32, counting missing bytes of the last word as
        // zero, which agrees with the padding written after the table.
        for (size_t k = 0; k < data.size(); k += 4) {
            uint32_t w = 0;
            for (size_t j = 0; j < 4; ++j) w = (w << 8) | (k + j < data.size() ? data[k + j] : 0);
            sum += w;
        }
        for (int k = 0; k < 4; ++k) f[e + k] = uint8_t(tag[size_t(k)]);
        Put32(f, e + 4, sum);
        Put32(f, e + 8, off);
        // The directory holds the unpadded length; the zero padding only aligns the next table.
        Put32(f, e + 12, uint32_t(data.size()));
        f.insert(f.end(), data.begin(), data.end());
        while (f.size() % 4) f.push_back(0);
        e += 16;
    }
    return f;
}

// Runs /usr/bin/python3 with a script; its exit status and output.
inline int RunPython(const std::string& script, std::string* out) {
    // The process id and this counter keep script names apart between parallel test processes and
    // between calls.
    static int n = 0;
    std::string path = "/tmp/pcl5text_" + std::to_string(getpid()) + "_" + std::to_string(n++) + ".py";
    {
        // The inner scope closes the stream, so the whole script is on disk before python starts.
        std::ofstream f(path);
        f << script;
    }
    std::string cmd = "/usr/bin/python3 " + path + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) *out += buf;
    // This is the wait status, not the plain exit code: an exit code of 1 arrives as 256.
    // Comparing with 0 is the meaningful test.
    int rc = pclose(p);
    std::remove(path.c_str());
    return rc;
}

// Decodes the method 5 raster: rows of cbRow bytes.
inline std::vector<std::string> DecodeRaster(const std::vector<Cmd>& cmds, size_t cbRow, std::vector<int>* methods) {
    std::vector<std::string> rows;
    for (const Cmd& c : cmds) {
        if (!(c.p == '*' && c.g == 'b' && c.t == 'W')) continue;
        // The seed row is blank again at the start of each W block, so a method 3 row cannot refer
        // back to the previous block.
        std::string seed(cbRow, '\0');
        size_t i = 0;
        const std::string& d = c.data;
        // Each row is a method byte, a big-endian 16-bit length and that many bytes of compressed
        // data.
        while (i + 3 <= d.size()) {
            int m = uint8_t(d[i]);
            size_t n = U16(d, i + 1);
            std::string in = d.substr(i + 3, n), row;
            i += 3 + n;
            methods->push_back(m);
            if (m == 0) {
                row = in;
            } else if (m == 2) {
                // Control bytes 0 to 127 copy the next ctl + 1 bytes, -1 to -127 repeat the next
                // byte 1 - ctl times, and -128 does nothing. FE AA, with ctl = -2, gives three
                // bytes of AA.
                for (size_t k = 0; k < in.size();) {
                    int8_t ctl = int8_t(in[k++]);
                    if (ctl >= 0) {
                        row += in.substr(k, size_t(ctl) + 1);
                        k += size_t(ctl) + 1;
                    } else if (ctl != -128) {
                        row.append(size_t(1 - ctl), in[k++]);
                    }
                }
            } else if (m == 3) {
                // Only differences from the row above are sent. The top three bits of a command
                // are the byte count less one, the low five the distance to skip: 0x41 skips 1
                // byte and replaces 3.
                row = seed;
                size_t pos = 0;
                for (size_t k = 0; k < in.size();) {
                    uint8_t cmd = uint8_t(in[k++]);
                    size_t cnt = (cmd >> 5) + 1, off = cmd & 31;
                    // An offset of 31 continues in further bytes until one is below 255: 31, 255,
                    // 4 gives 290.
                    if (off == 31) {
                        uint8_t more;
                        do {
                            more = uint8_t(in[k++]);
                            off += more;
                        } while (more == 255);
                    }
                    pos += off;
                    for (size_t j = 0; j < cnt && pos < cbRow; ++j) row[pos++] = in[k++];
                }
            }
            // Short rows are filled with zeros before they become the seed, so that method 3
            // always has a full row to change.
            row.resize(cbRow, '\0');
            rows.push_back(row);
            seed = row;
        }
    }
    return rows;
}

}  // namespace pclparse
