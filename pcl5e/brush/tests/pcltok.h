// A small PCL 5e tokenizer for the tests: escape sequences (with the data
// of ESC*b#W and ESC*c#W), HP-GL/2 text between them, and the raster
// blocks (ESC*r..A, ESC*b#M, ESC*b#W + data, ESC*rB / ESC*rC) decoded back
// to their rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rowcodec.h"

namespace pcltok {

struct Token {
    bool esc = false;       // an escape sequence; else HP-GL/2 or plain text
    std::string text;       // escape without ESC ("*r600s2t1A"), or the text
    std::string data;       // bytes of a W command
};

// nullopt when an escape is malformed or a W command runs past the end.
inline std::optional<std::vector<Token>> Tokenize(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '\x1b') {
            size_t j = s.find('\x1b', i);
            if (j == std::string::npos) j = s.size();
            out.push_back({false, s.substr(i, j - i), {}});
            i = j;
            continue;
        }
        ++i;
        if (i >= s.size()) return std::nullopt;
        Token t;
        t.esc = true;
        if (s[i] == '%') {   // ESC%#A / ESC%#B
            size_t j = i + 1;
            while (j < s.size() && (isdigit(static_cast<unsigned char>(s[j])) || s[j] == '-')) ++j;
            if (j >= s.size()) return std::nullopt;
            t.text = s.substr(i, j + 1 - i);
            i = j + 1;
            out.push_back(t);
            continue;
        }
        if (i + 1 >= s.size()) return std::nullopt;
        // Parameterized: group char, group letter, then value + letter pairs.
        const std::string prefix = s.substr(i, 2);
        i += 2;
        for (;;) {
            size_t j = i;
            while (j < s.size() && (isdigit(static_cast<unsigned char>(s[j])) || s[j] == '-' || s[j] == '+' || s[j] == '.')) ++j;
            if (j >= s.size()) return std::nullopt;
            const char letter = s[j];
            if (!isalpha(static_cast<unsigned char>(letter))) return std::nullopt;
            const std::string value = s.substr(i, j - i);
            const char upper = static_cast<char>(toupper(letter));
            Token one;
            one.esc = true;
            one.text = prefix + value + upper;
            i = j + 1;
            if (upper == 'W') {
                const long n = value.empty() ? 0 : std::stol(value);
                if (n < 0 || i + static_cast<size_t>(n) > s.size()) return std::nullopt;
                one.data = s.substr(i, static_cast<size_t>(n));
                i += static_cast<size_t>(n);
            }
            out.push_back(one);
            if (isupper(static_cast<unsigned char>(letter))) break;
        }
    }
    return out;
}

inline bool Is(const Token& t, const std::string& text) { return t.esc && t.text == text; }
inline bool StartsWith(const Token& t, const std::string& p) { return t.esc && t.text.compare(0, p.size(), p) == 0; }
inline long Value(const Token& t) { return std::stol(t.text.substr(2, t.text.size() - 3)); }

struct RasterBlock {
    long width = -1;    // ESC*r#S; -1 when not given
    long height = -1;   // ESC*r#T
    size_t firstToken = 0;
    std::vector<rastertest::Bytes> rows;
};

// Every raster block of the stream with its rows decoded (width from its
// ESC*r#S). A failure text in *why when a block is not well formed.
inline std::vector<RasterBlock> RasterBlocks(const std::vector<Token>& toks, std::string* why) {
    std::vector<RasterBlock> blocks;
    for (size_t i = 0; i < toks.size(); ++i) {
        if (!StartsWith(toks[i], "*r")) continue;
        if (toks[i].text.back() != 'S' && toks[i].text.back() != 'T' && toks[i].text.back() != 'A') continue;
        RasterBlock b;
        b.firstToken = i;
        // ESC*r#s#t#A arrive as one token each.
        size_t k = i;
        for (; k < toks.size() && StartsWith(toks[k], "*r") && !Is(toks[k], "*rB") && !Is(toks[k], "*rC"); ++k) {
            const char c = toks[k].text.back();
            if (c == 'S') b.width = Value(toks[k]);
            else if (c == 'T') b.height = Value(toks[k]);
            else if (c == 'A') break;
            else if (c == 'F') continue;
        }
        if (k >= toks.size() || toks[k].text.back() != 'A') continue;
        rastertest::ParsedStream ps;
        int method = 0;
        size_t m = k + 1;
        for (; m < toks.size(); ++m) {
            if (Is(toks[m], "*rB") || Is(toks[m], "*rC")) {
                ps.ended = true;
                break;
            }
            if (StartsWith(toks[m], "*b") && toks[m].text.back() == 'M') method = static_cast<int>(Value(toks[m]));
            else if (StartsWith(toks[m], "*b") && toks[m].text.back() == 'W') ps.transfers.push_back({method, rastertest::Bytes(toks[m].data.begin(), toks[m].data.end())});
            else {
                if (why) *why = "unexpected token inside a raster block: " + toks[m].text;
                return {};
            }
        }
        if (!ps.ended) {
            if (why) *why = "raster block without ESC*rB";
            return {};
        }
        if (b.width < 0) {
            if (why) *why = "raster block without a width";
            return {};
        }
        auto rows = rastertest::Replay(ps, static_cast<size_t>((b.width + 7) / 8), why);
        if (!rows) return {};
        b.rows = *rows;
        blocks.push_back(b);
        i = m;
    }
    return blocks;
}

}  // namespace pcltok
