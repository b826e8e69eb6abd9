// Setting-file text access: the loaded file with its section index, the
// strict key lookup, the key writer and the multi-line text codec.
#include "settings/setfiletext.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "rx/ini.h"
#include "rx/winbase.h"
#include "settings/paramtables.h"
#include "settings/paramvalues.h"
#include "settings/driver_info.h"
#include "settings/uiblock.h"

namespace {

#define SECTION_CCH 64
// pFindLoadedSection keeps the bare name in 76 of these 80 bytes, so the longest name, 75
// characters, still fits with its two brackets and the closing zero: 78 bytes.
#define HEADER_BYTES 80
#define KEY_BYTES 64
#define MULTILINE_MAX_LINES 4096

// How one text item is laid out in the setting file. Writing and reading follow the same row, so a
// changed row also changes how existing files are read.
struct TEXTITEMFORMAT {
    WORD wItemId;
    WORD wReserved1;
    // Nonzero gives each line of the text a key of its own, 0, 1, 2 and so on, in place of the
    // caller's key.
    DWORD dwNumbered;
    DWORD dwTabsToSpaces;
    // Where a star is put around a line: 2 in front, 3 behind, 4 on both sides; with other values
    // the line stays bare.
    WORD wWrap;
    WORD wReserved2;
};
static_assert(sizeof(TEXTITEMFORMAT) == 16);

// Ends with a row whose id is 0, at which pTextItem stops; so 0 cannot be the id of a text item,
// and a new row goes before that one.
const TEXTITEMFORMAT kTextItems[] = {
    {246, 0, 1, 1, 2, 0},  // "Faxcoversheet Comment" lines
    {256, 0, 0, 0, 4, 0},  // "ISListName" Name%d
    {248, 0, 0, 0, 2, 0},  // "User Defined Name" %d
    {0, 0, 0, 0, 0, 0},
};

const TEXTITEMFORMAT* pTextItem(WORD wItemId)
{
    for (const TEXTITEMFORMAT* p = kTextItems; p->wItemId != 0; ++p)
        if (p->wItemId == wItemId)
            return p;
    return nullptr;
}

// GHND asks for a zero-filled movable block, which is locked to get its address. The handle is
// dropped, so the block is released by its address through vFreeAndNull. Callers lean on the zeros
// for string ends and for null pointers in fresh structures.
void* pAllocZeroed(SIZE_T cb)
{
    HGLOBAL h = GlobalAlloc(GHND, cb);
    if (h == nullptr)
        return nullptr;
    void* p = GlobalLock(h);
    if (p == nullptr)
        GlobalFree(h);
    return p;
}

// Names of sections and keys are ASCII; anything else never matches.
bool bNarrowName(LPCWSTR pName, char* pOut, SIZE_T cbOut)
{
    SIZE_T n = 0;
    for (; pName[n] != 0; ++n) {
        // One byte is held back for the closing zero: with 64 bytes a name of 63 characters passes
        // and one of 64 is refused. After a refusal the output has no closing zero and must not be
        // read.
        if (n + 1 >= cbOut || pName[n] >= 0x80)
            return false;
        pOut[n] = static_cast<char>(pName[n]);
    }
    pOut[n] = 0;
    return true;
}

// Checks the lead bytes and the count of their continuation bytes. Plain ASCII passes as well, so
// such a file counts as UTF-8.
bool bValidUtf8(const char* p, DWORD cb)
{
    const BYTE* b = reinterpret_cast<const BYTE*>(p);
    DWORD i = 0;
    while (i < cb) {
        const BYTE c = b[i];
        DWORD n = 0;
        if (c < 0x80)
            n = 0;
        else if ((c & 0xE0) == 0xC0)
            n = 1;
        else if ((c & 0xF0) == 0xE0)
            n = 2;
        else if ((c & 0xF8) == 0xF0)
            n = 3;
        else
            return false;
        // The continuation bytes must still lie inside the buffer. With cb 3, the lead byte of a
        // three-byte sequence at index 1 gives 1 + 2 >= 3 and is refused before the loop below
        // could read past the end.
        if (n != 0 && i + n >= cb)
            return false;
        for (DWORD k = 1; k <= n; ++k)
            if ((b[i + k] & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

const char* pSkipSpaces(const char* p, const char* pEnd)
{
    while (p < pEnd && *p == ' ')
        ++p;
    return p;
}

const char* pNextLine(const char* p, const char* pEnd)
{
    while (p < pEnd && *p != '\n')
        ++p;
    return p < pEnd ? p + 1 : pEnd;
}

// The end of a line's text: before its LF or CR LF.
const char* pLineStop(const char* pLine, const char* pNext)
{
    const char* pStop = pNext;
    if (pStop > pLine && pStop[-1] == '\n')
        --pStop;
    if (pStop > pLine && pStop[-1] == '\r')
        --pStop;
    return pStop;
}

// The value bytes in the output, converted from the file's encoding and
// cut to the output.
void vConvertValue(const LOADEDSETTINGFILE* pFile, const char* p, int cb, LPWSTR pOut, DWORD cbOut)
{
    const DWORD cchOut = cbOut / sizeof(WCHAR);
    if (cchOut == 0)
        return;
    pOut[0] = 0;
    if (cb <= 0)
        return;
    const UINT cp = pFile->bUtf8 ? CP_UTF8 : CP_ACP;
    // The text is converted whole into a block of its own and cut afterwards, because
    // MultiByteToWideChar fails when its output is too small and does not deliver a shortened
    // text.
    int cch = MultiByteToWideChar(cp, 0, p, cb, nullptr, 0);
    if (cch <= 0)
        return;
    WCHAR* pWide = static_cast<WCHAR*>(pAllocZeroed((static_cast<SIZE_T>(cch) + 1) * sizeof(WCHAR)));
    if (pWide == nullptr)
        return;
    MultiByteToWideChar(cp, 0, p, cb, pWide, cch);
    DWORD n = static_cast<DWORD>(cch) < cchOut - 1 ? static_cast<DWORD>(cch) : cchOut - 1;
    std::memcpy(pOut, pWide, n * sizeof(WCHAR));
    pOut[n] = 0;
    vFreeAndNull(reinterpret_cast<void**>(&pWide));
}

// The file's bytes as the reader scans them: a file that begins with the
// UTF-8 byte order mark is read without it, one in UTF-16 (little-endian,
// with its byte order mark, as the system's profile functions keep a
// Unicode file) is read as the same text in UTF-8; any other file is
// UTF-8 when its bytes are, else the ANSI code page. FALSE when memory is
// short.
BOOL bTakeFileEncoding(LOADEDSETTINGFILE* pFile)
{
    const BYTE* b = reinterpret_cast<const BYTE*>(pFile->pBytes);
    const DWORD cb = pFile->cbBytes;
    pFile->wEncoding = SETFILE_ENCODING_PLAIN;
    if (cb >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        // The ranges overlap, hence memmove. The block was allocated with cb + 1 bytes, so the
        // zero set below lies inside it.
        std::memmove(pFile->pBytes, pFile->pBytes + 3, cb - 3);
        pFile->cbBytes = cb - 3;
        pFile->pBytes[pFile->cbBytes] = 0;
        pFile->wEncoding = SETFILE_ENCODING_UTF8_BOM;
        pFile->bUtf8 = TRUE;
        return TRUE;
    }
    if (cb >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        // An odd last byte is no character and is left out.
        const int cch = static_cast<int>((cb - 2) / sizeof(WCHAR));
        WCHAR* pWide = static_cast<WCHAR*>(pAllocZeroed((static_cast<SIZE_T>(cch) + 1) * sizeof(WCHAR)));
        if (pWide == nullptr)
            return FALSE;
        for (int i = 0; i < cch; ++i)
            pWide[i] = static_cast<WCHAR>(b[2 + 2 * i] | (b[3 + 2 * i] << 8));
        // WideCharToMultiByte reports an error for a length of 0, so a file that holds only its
        // mark is handled apart and becomes an empty text.
        const int cbUtf8 = cch == 0 ? 0 : WideCharToMultiByte(CP_UTF8, 0, pWide, cch, nullptr, 0, nullptr, nullptr);
        char* pUtf8 = static_cast<char*>(pAllocZeroed(static_cast<SIZE_T>(cbUtf8 > 0 ? cbUtf8 : 0) + 1));
        if (pUtf8 == nullptr) {
            vFreeAndNull(reinterpret_cast<void**>(&pWide));
            return FALSE;
        }
        if (cbUtf8 > 0)
            WideCharToMultiByte(CP_UTF8, 0, pWide, cch, pUtf8, cbUtf8, nullptr, nullptr);
        vFreeAndNull(reinterpret_cast<void**>(&pWide));
        // Up to here pFile still owns the bytes as read, so both failures above leave it in a
        // state that vFreeLoadedSettingFile can release. From here on the UTF-8 copy takes their
        // place.
        vFreeAndNull(reinterpret_cast<void**>(&pFile->pBytes));
        pFile->pBytes = pUtf8;
        pFile->cbBytes = static_cast<DWORD>(cbUtf8 > 0 ? cbUtf8 : 0);
        pFile->wEncoding = SETFILE_ENCODING_UTF16;
        pFile->bUtf8 = TRUE;
        return TRUE;
    }
    // wEncoding stays plain in both cases; only bUtf8 tells vConvertValue which code page to use.
    pFile->bUtf8 = bValidUtf8(pFile->pBytes, cb);
    return TRUE;
}

void vCopyDefault(LPWSTR pOut, DWORD cbOut, LPCWSTR pDefault)
{
    const DWORD cchOut = cbOut / sizeof(WCHAR);
    if (pOut == nullptr || cchOut == 0)
        return;
    DWORD n = 0;
    if (pDefault != nullptr)
        while (n + 1 < cchOut && pDefault[n] != 0) {
            pOut[n] = pDefault[n];
            ++n;
        }
    pOut[n] = 0;
}

DWORD cchText(LPCWSTR p, DWORD cchMax)
{
    DWORD n = 0;
    while (p != nullptr && n < cchMax && p[n] != 0)
        ++n;
    return n;
}

}  // namespace

// ---- the text-item table --------------------------------------------------------------------

WORD wGetTextItemWrap(WORD wItemId)
{
    const TEXTITEMFORMAT* p = pTextItem(wItemId);
    return p != nullptr ? p->wWrap : 0;
}

BOOL bIsNumberedTextItem(WORD wItemId)
{
    const TEXTITEMFORMAT* p = pTextItem(wItemId);
    return p != nullptr && p->dwNumbered != 0;
}

BOOL bIsTabToSpaceItem(WORD wItemId)
{
    const TEXTITEMFORMAT* p = pTextItem(wItemId);
    return p != nullptr && p->dwTabsToSpaces != 0;
}

// ---- loading ----------------------------------------------------------------------------------

const char* pFindLoadedSection(LPCWSTR pSectionName, const LOADEDSETTINGFILE* pFile)
{
    // The result points into pFile's bytes, at the line after the header, and is good only as long
    // as pFile lives. Null means no such section, while a header on the last line gives the end of
    // the file, a section without keys.
    if (pSectionName == nullptr || pFile == nullptr || pFile->pBytes == nullptr)
        return nullptr;
    char szHeader[HEADER_BYTES];
    char szName[HEADER_BYTES - 4];
    if (!bNarrowName(pSectionName, szName, sizeof(szName)))
        return nullptr;
    int cbHeader = snprintf(szHeader, sizeof(szHeader), "[%s]", szName);
    if (cbHeader <= 0 || cbHeader >= static_cast<int>(sizeof(szHeader)))
        return nullptr;
    // The header line ends with CR LF or with LF alone (a file saved by an
    // editor with LF line ends), or with the end of the file.
    const char* p = pFile->pBytes;
    const char* pEnd = pFile->pBytes + pFile->cbBytes;
    while (p < pEnd) {
        const char* pLine = pSkipSpaces(p, pEnd);
        const char* pNext = pNextLine(pLine, pEnd);
        const char* pStop = pLineStop(pLine, pNext);
        // Length and bytes must both agree, so case counts, and blanks after the closing bracket
        // make a different line. When a header stands twice, the first one is used.
        if (pStop - pLine == cbHeader && std::memcmp(pLine, szHeader, static_cast<size_t>(cbHeader)) == 0)
            return pNext;
        p = pNext;
    }
    return nullptr;
}

LOADEDSETTINGFILE* pLoadSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath)
{
    if (pPath == nullptr || pPath[0] == 0)
        return nullptr;
    HANDLE hFile = hOpenFile(pPath, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (hFile == INVALID_HANDLE_VALUE || hFile == nullptr)
        return nullptr;
    LOADEDSETTINGFILE* pFile = nullptr;
    DWORD cb = cbGetFileSize(hFile);
    char* pBytes = nullptr;
    DWORD cbRead = 0;
    // An empty file, one over the limit and one whose size cannot be had leave pBytes null, and
    // the load fails. The extra byte keeps a zero behind the text.
    if (cb != 0 && cb != INVALID_FILE_SIZE && cb <= SETTINGFILE_MAX_BYTES)
        pBytes = static_cast<char*>(pAllocZeroed(static_cast<SIZE_T>(cb) + 1));
    if (pBytes != nullptr && bReadFileBytes(hFile, pBytes, cb, &cbRead) && cbRead == cb)
        pFile = static_cast<LOADEDSETTINGFILE*>(pAllocZeroed(sizeof(LOADEDSETTINGFILE)));
    bCloseFile(hFile);
    if (pFile == nullptr) {
        vFreeAndNull(reinterpret_cast<void**>(&pBytes));
        return nullptr;
    }
    pFile->pBytes = pBytes;
    pFile->cbBytes = cb;
    if (!bTakeFileEncoding(pFile)) {
        vFreeLoadedSettingFile(pFile);
        return nullptr;
    }
    lstrcpynW(pFile->szPath, pPath, MAX_PATH);

    // Builds the section index from the rows of pBlock, counting first and then filling. Without a
    // block the file is returned without an index, and lookups by SETFILEPATH find nothing.
    if (pBlock != nullptr && pBlock->pSetFileEntries != nullptr) {
        DWORD c = 0;
        for (SHORT r = 0; r < pBlock->cSetFileEntries; ++r) {
            const SETFILEENTRY& e = pBlock->pSetFileEntries[r];
            if (e.szSection[0] != 0 && e.sLast >= e.sFirst)
                c += static_cast<DWORD>(e.sLast - e.sFirst + 1);
        }
        pFile->pSections = static_cast<LOADEDSECTION*>(pAllocZeroed(sizeof(LOADEDSECTION) * (c + 1)));
        if (pFile->pSections != nullptr) {
            DWORD i = 0;
            for (SHORT r = 0; r < pBlock->cSetFileEntries; ++r) {
                const SETFILEENTRY& e = pBlock->pSetFileEntries[r];
                if (e.szSection[0] == 0)
                    continue;
                // j is a LONG, so a range that ends at the highest SHORT does not wrap. The test
                // of i keeps the writes within the entries counted above: a row from 1 to 3 counts
                // as 3.
                for (LONG j = e.sFirst; j <= e.sLast && i < c; ++j, ++i) {
                    LOADEDSECTION& s = pFile->pSections[i];
                    RxFormatW(s.szName, SECTION_CCH, e.szSection, static_cast<int>(j));
                    // Null when the file lacks this section. The entry is kept all the same, as
                    // bLoadedFileStrangeLine compares against the names.
                    s.pStart = pFindLoadedSection(s.szName, pFile);
                    s.sRow = r;
                    s.j = static_cast<SHORT>(j);
                }
            }
            pFile->cSections = i;
        }
    }
    return pFile;
}

void vFreeLoadedSettingFile(LOADEDSETTINGFILE* pFile)
{
    if (pFile == nullptr)
        return;
    vFreeAndNull(reinterpret_cast<void**>(&pFile->pBytes));
    vFreeAndNull(reinterpret_cast<void**>(&pFile->pSections));
    vFreeAndNull(reinterpret_cast<void**>(&pFile));
}

const char* pFindSectionStart(const SETFILEPATH* pPath, const LOADEDSETTINGFILE* pFile)
{
    if (pPath == nullptr || pFile == nullptr || pFile->pSections == nullptr)
        return nullptr;
    // Matches by row and number, not by name, so it finds only sections that pLoadSettingFile
    // indexed. Null covers both an unknown pair and a section the file lacks; bFindLoadedKey takes
    // it as not found.
    for (DWORD i = 0; i < pFile->cSections; ++i) {
        const LOADEDSECTION& s = pFile->pSections[i];
        if (s.sRow == pPath->sSectionRow && s.j == pPath->j)
            return s.pStart;
    }
    return nullptr;
}

BOOL bFindLoadedKey(const char* pSectionStart, LPCWSTR pKey, LPWSTR pOut, DWORD cbOut,
                    const LOADEDSETTINGFILE* pFile)
{
    char szKey[KEY_BYTES];
    const char* p = pSectionStart;
    if (p == nullptr || pFile == nullptr || pFile->pBytes == nullptr || pKey == nullptr ||
        !bNarrowName(pKey, szKey, sizeof(szKey)) || szKey[0] == 0)
        return FALSE;
    const size_t cbKey = std::strlen(szKey);
    const char* pEnd = pFile->pBytes + pFile->cbBytes;
    while (p < pEnd) {
        const char* pLine = pSkipSpaces(p, pEnd);
        if (pLine < pEnd && *pLine == '[')
            break;
        const char* q = pLine;
        while (q < pEnd && *q != '=' && *q != '\r' && *q != '\n')
            ++q;
        // The key is everything before the equals sign: "Name =x" has a key of five bytes, blank
        // included, and does not match "Name". Case counts too, and the first match in the section
        // wins.
        if (q < pEnd && *q == '=' && static_cast<size_t>(q - pLine) == cbKey &&
            std::memcmp(pLine, szKey, cbKey) == 0) {
            // A caller may pass no output to ask only whether the key exists.
            if (pOut != nullptr && cbOut >= sizeof(WCHAR)) {
                const char* v = q + 1;
                const char* w = v;
                while (w < pEnd && *w != '\r' && *w != '\n')
                    ++w;
                vConvertValue(pFile, v, static_cast<int>(w - v), pOut, cbOut);
            }
            return TRUE;
        }
        p = pNextLine(pLine, pEnd);
    }
    return FALSE;
}

BOOL bReadLoadedKey(const SETFILEPATH* pPath, LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pOut, DWORD cbOut,
                    const LOADEDSETTINGFILE* pFile)
{
    if (pOut == nullptr || cbOut < sizeof(WCHAR))
        return FALSE;
    // TRUE does not mean the key was found: a missing key, section or file leaves the default in
    // pOut. FALSE is returned only for an output without room for one character.
    if (!bFindLoadedKey(pFindSectionStart(pPath, pFile), pKey, pOut, cbOut, pFile))
        vCopyDefault(pOut, cbOut, pDefault);
    return TRUE;
}

BOOL bLoadedFileLastLineCut(const LOADEDSETTINGFILE* pFile, LPWSTR pLine, DWORD cchLine)
{
    if (pLine != nullptr && cchLine != 0)
        pLine[0] = 0;
    if (pFile == nullptr || pFile->pBytes == nullptr || pFile->cbBytes == 0)
        return FALSE;
    const char* pEnd = pFile->pBytes + pFile->cbBytes;
    if (pEnd[-1] == '\n')
        return FALSE;
    // The last line, which has no line end: a file saved by an editor may
    // well end so. It is cut only when it breaks off inside a section's
    // name (no closing bracket) or inside a key (no equals sign).
    const char* pLast = pEnd;
    while (pLast > pFile->pBytes && pLast[-1] != '\n')
        --pLast;
    const char* p = pSkipSpaces(pLast, pEnd);
    const char* pStop = pEnd;
    while (pStop > p && (pStop[-1] == ' ' || pStop[-1] == '\t' || pStop[-1] == '\r'))
        --pStop;
    if (p == pStop || *p == ';')
        return FALSE;
    const bool bSection = *p == '[';
    // Only the text before the value matters: "[Fax" and "Name" count as cut, while "[Fax]" and
    // "Name=" do not. A value that breaks off cannot be told from a short one.
    const bool bCut = bSection ? std::memchr(p, ']', static_cast<size_t>(pStop - p)) == nullptr
                               : std::memchr(p, '=', static_cast<size_t>(pStop - p)) == nullptr;
    if (bCut && pLine != nullptr && cchLine != 0)
        vConvertValue(pFile, p, static_cast<int>(pStop - p), pLine, cchLine * sizeof(WCHAR));
    return bCut ? TRUE : FALSE;
}

BOOL bLoadedLastSection(const LOADEDSETTINGFILE* pFile, LPWSTR pName, DWORD cchName)
{
    if (pName != nullptr && cchName != 0)
        pName[0] = 0;
    if (pFile == nullptr || pFile->pBytes == nullptr)
        return FALSE;
    const char* pEnd = pFile->pBytes + pFile->cbBytes;
    const char* pLast = nullptr;
    int cbLast = 0;
    for (const char* p = pFile->pBytes; p < pEnd;) {
        const char* pLine = pSkipSpaces(p, pEnd);
        const char* pNext = pNextLine(pLine, pEnd);
        const char* pStop = pLineStop(pLine, pNext);
        // A header line, as the reader finds sections: "[name]" alone.
        if (pStop - pLine >= 2 && *pLine == '[' && pStop[-1] == ']') {
            pLast = pLine + 1;
            cbLast = static_cast<int>(pStop - pLine - 2);
        }
        p = pNext;
    }
    if (pLast == nullptr)
        return FALSE;
    if (pName != nullptr && cchName != 0)
        vConvertValue(pFile, pLast, cbLast, pName, cchName * sizeof(WCHAR));
    return TRUE;
}

// Finds the first line that is neither blank, nor a comment, nor a key line, nor the header of a
// known section. TRUE means there is one; its text and its number, counted from 1, are then in the
// outputs. apOtherSections must hold cOtherSections pointers, of which some may be null.
BOOL bLoadedFileStrangeLine(const LOADEDSETTINGFILE* pFile, const LPCWSTR* apOtherSections, DWORD cOtherSections,
                            LPWSTR pLine, DWORD cchLine, DWORD* pdwLine)
{
    if (pLine != nullptr && cchLine != 0)
        pLine[0] = 0;
    if (pdwLine != nullptr)
        *pdwLine = 0;
    if (pFile == nullptr || pFile->pBytes == nullptr)
        return FALSE;
    const char* pEnd = pFile->pBytes + pFile->cbBytes;
    DWORD dwLine = 0;
    WCHAR szName[SETFILE_NAME_CCH + 2];
    for (const char* p = pFile->pBytes; p < pEnd;) {
        ++dwLine;
        const char* pText = pSkipSpaces(p, pEnd);
        const char* pNext = pNextLine(pText, pEnd);
        const char* pStop = pLineStop(pText, pNext);
        p = pNext;
        bool bKnown = false;
        if (pStop == pText || *pText == ';') {
            bKnown = true;
        } else if (*pText == '[') {
            // As the reader finds sections: "[name]" alone on its line.
            if (pStop - pText >= 2 && pStop[-1] == ']' && pStop - pText - 2 < SETFILE_NAME_CCH) {
                // The length test above keeps the name shorter than szName, so it is compared
                // uncut. The index holds the names of the expected sections whether or not the
                // file has them.
                vConvertValue(pFile, pText + 1, static_cast<int>(pStop - pText - 2), szName, sizeof(szName));
                for (DWORD i = 0; i < pFile->cSections && !bKnown; ++i)
                    bKnown = lstrcmpW(pFile->pSections[i].szName, szName) == 0;
                for (DWORD i = 0; i < cOtherSections && !bKnown; ++i)
                    bKnown = apOtherSections[i] != nullptr && lstrcmpW(apOtherSections[i], szName) == 0;
            }
        } else {
            for (const char* q = pText; q < pStop && !bKnown; ++q)
                bKnown = *q == '=';
        }
        if (bKnown)
            continue;
        if (pLine != nullptr && cchLine != 0)
            vConvertValue(pFile, pText, static_cast<int>(pStop - pText), pLine, cchLine * sizeof(WCHAR));
        if (pdwLine != nullptr)
            *pdwLine = dwLine;
        return TRUE;
    }
    return FALSE;
}

BOOL bReadProfileValue(const SETFILEPATH* pPath, WORD wItemId, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pDefault,
                       LPWSTR pOut, DWORD cbOut, const LOADEDSETTINGFILE* pFile)
{
    if (pTextItem(wItemId) != nullptr)
        return bReadMultiLineText(pPath, wItemId, pSection, pKey, pDefault, pOut, cbOut, pFile);
    return bReadLoadedKey(pPath, pKey, pDefault, pOut, cbOut, pFile);
}

// Here pPath names the file itself, not a SETFILEPATH as on the read side, and a LOADEDSETTINGFILE
// read earlier does not show the new value.
BOOL bWriteProfileValue(WORD wItemId, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pValue, LPCWSTR pPath)
{
    if (pTextItem(wItemId) != nullptr)
        return bWriteMultiLineText(pSection, wItemId, pKey, pValue, pPath);
    return bWriteProfileString(pSection, pKey, pValue, pPath);
}

// ---- multi-line texts -----------------------------------------------------------------------

namespace {

// Splits a text item into its lines (a CR before a LF goes with the line
// end), turns tabs into spaces and wraps each line in stars as the item
// asks, and hands every line to put(key, line); stops at the first line
// that is refused. Returns the result of the last put.
template <typename PUT>
BOOL bPutTextLines(WORD wItemId, LPCWSTR pKey, LPCWSTR pText, PUT put)
{
    // Example for item 246, which is numbered, starred in front and turns tabs into spaces: a,
    // tab, b, CR LF, c gives key 0 with "*a b" and key 1 with "*c".
    const WORD wWrap = wGetTextItemWrap(wItemId);
    const bool bFront = wWrap == 2 || wWrap == 4;
    const bool bBack = wWrap == 3 || wWrap == 4;
    const DWORD cch = cchText(pText, 0x7FFF);
    // One buffer of the full length serves the lines in turn; two stars and the closing zero fit
    // in the 4 extra characters. put gets a pointer to it and must be done with the line when it
    // returns.
    WCHAR* pLine = static_cast<WCHAR*>(pAllocZeroed((static_cast<SIZE_T>(cch) + 4) * sizeof(WCHAR)));
    if (pLine == nullptr)
        return FALSE;
    BOOL bResult = FALSE;
    DWORD iStart = 0;
    INT nLine = 0;
    for (;;) {
        DWORD iEnd = iStart;
        while (iEnd < cch && pText[iEnd] != u'\n')
            ++iEnd;
        DWORD iStop = iEnd;
        // The CR goes only when an LF follows it; one at the very end of the text is kept here and
        // becomes a space below.
        if (iEnd < cch && iStop > iStart && pText[iStop - 1] == u'\r')
            --iStop;
        DWORD n = 0;
        if (bFront)
            pLine[n++] = u'*';
        for (DWORD i = iStart; i < iStop; ++i) {
            WCHAR c = pText[i];
            if (c == u'\t' && bIsTabToSpaceItem(wItemId))
                c = u' ';
            else if (c == u'\r')
                c = u' ';  // a lone CR cannot stand in a line of the file
            pLine[n++] = c;
        }
        if (bBack)
            pLine[n++] = u'*';
        pLine[n] = 0;
        WCHAR szKey[16];
        LPCWSTR pUseKey = pKey;
        if (bIsNumberedTextItem(wItemId)) {
            RxFormatW(szKey, 16, u"%d", nLine);
            pUseKey = szKey;
        }
        bResult = put(pUseKey, pLine);
        // iEnd reaches cch on the last line. After a text that ends with LF, iStart equals cch on
        // the next turn, which gives one more, empty line.
        if (!bResult || iEnd >= cch)
            break;
        iStart = iEnd + 1;
        ++nLine;
    }
    vFreeAndNull(reinterpret_cast<void**>(&pLine));
    return bResult;
}

}  // namespace

BOOL bWriteMultiLineText(LPCWSTR pSection, WORD wItemId, LPCWSTR pKey, LPCWSTR pText, LPCWSTR pPath)
{
    if (pSection == nullptr || pKey == nullptr || pPath == nullptr)
        return FALSE;
    return bPutTextLines(wItemId, pKey, pText, [&](LPCWSTR pUseKey, LPCWSTR pLine) {
        return bWriteProfileString(pSection, pUseKey, pLine, pPath);
    });
}

// ---- the writer of a walk ------------------------------------------------------------------

struct SETFILEWRITER {
    WCHAR szPath[MAX_PATH];
    rx::IniFile ini;
    // Set by a successful put, even when the value is the one already there. While it is FALSE,
    // the close leaves the file on disk alone.
    BOOL bChanged;
};

SETFILEWRITER* pOpenSettingFileWriter(LPCWSTR pPath)
{
    if (pPath == nullptr || pPath[0] == 0)
        return nullptr;
    SETFILEWRITER* pWriter = new (std::nothrow) SETFILEWRITER();
    if (pWriter == nullptr)
        return nullptr;
    lstrcpynW(pWriter->szPath, pPath, MAX_PATH);
    HANDLE hFile = hOpenFile(pPath, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (hFile != INVALID_HANDLE_VALUE && hFile != nullptr) {
        DWORD cb = cbGetFileSize(hFile);
        char* pBytes = nullptr;
        DWORD cbRead = 0;
        if (cb != 0 && cb != INVALID_FILE_SIZE && cb <= SETTINGFILE_MAX_BYTES)
            pBytes = static_cast<char*>(pAllocZeroed(cb));
        if (pBytes != nullptr && bReadFileBytes(hFile, pBytes, cb, &cbRead))
            pWriter->ini = rx::IniFile::Parse(std::string_view(pBytes, cbRead));
        vFreeAndNull(reinterpret_cast<void**>(&pBytes));
        bCloseFile(hFile);
    }
    return pWriter;
}

BOOL bWriterPutValue(SETFILEWRITER* pWriter, WORD wItemId, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pValue)
{
    if (pWriter == nullptr || pSection == nullptr || pKey == nullptr)
        return FALSE;
    // Shared by both paths below: a numbered item sets one key per line, an ordinary one a single
    // key. Only the ini in memory changes; the disk is written at the close.
    auto put = [&](LPCWSTR pUseKey, LPCWSTR pLine) -> BOOL {
        if (!pWriter->ini.Set(pSection, pUseKey, pLine != nullptr ? pLine : u""))
            return FALSE;
        pWriter->bChanged = TRUE;
        return TRUE;
    };
    if (pTextItem(wItemId) != nullptr)
        return bPutTextLines(wItemId, pKey, pValue, put);
    return put(pKey, pValue);
}

// Ends the writer whether or not saving works: the caller's pointer is cleared and the object
// deleted, so a failed close cannot be tried again. Without changes it returns TRUE and writes
// nothing.
BOOL bCloseSettingFileWriter(SETFILEWRITER** ppWriter)
{
    if (ppWriter == nullptr || *ppWriter == nullptr)
        return FALSE;
    SETFILEWRITER* pWriter = *ppWriter;
    *ppWriter = nullptr;
    BOOL bResult = TRUE;
    if (pWriter->bChanged) {
        // The new file is written beside the old one and then takes its
        // place, so that a failed write leaves the old file as it was.
        const std::string bytes = pWriter->ini.Serialize();
        WCHAR szTemp[MAX_PATH];
        // The temporary name is the path with ".~new" added. At most 253 characters of the path
        // are kept, and 253 + 5 leaves room for the closing zero in MAX_PATH, 260.
        lstrcpynW(szTemp, pWriter->szPath, MAX_PATH - 6);
        int n = lstrlenW(szTemp);
        lstrcpynW(szTemp + n, u".~new", MAX_PATH - n);
        HANDLE hFile = CreateFileW(szTemp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD cbWritten = 0;
        bResult = hFile != INVALID_HANDLE_VALUE && hFile != nullptr;
        if (bResult) {
            bResult = WriteFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &cbWritten, nullptr) &&
                      cbWritten == bytes.size() && FlushFileBuffers(hFile);
            // CloseHandle stands first so that it runs after a failed write as well; its own
            // failure counts too.
            bResult = CloseHandle(hFile) && bResult;
        }
        if (bResult) {
            // MoveFileW does not replace an existing file, so the old one is deleted first; when
            // there is none, this step is skipped.
            if (GetFileAttributesW(pWriter->szPath) != INVALID_FILE_ATTRIBUTES)
                bResult = DeleteFileW(pWriter->szPath);
            bResult = bResult && MoveFileW(szTemp, pWriter->szPath);
        }
        if (!bResult)
            DeleteFileW(szTemp);
    }
    delete pWriter;
    return bResult;
}

// Joins the lines of a text item again without their stars, the reverse of bPutTextLines. FALSE
// means no room in pOut or no memory; a missing text gives the default and TRUE.
BOOL bReadMultiLineText(const SETFILEPATH* pPath, WORD wItemId, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pDefault,
                        LPWSTR pOut, DWORD cbOut, const LOADEDSETTINGFILE* pFile)
{
    (void)pSection;
    const DWORD cchOut = cbOut / sizeof(WCHAR);
    if (pOut == nullptr || cchOut == 0)
        return FALSE;
    pOut[0] = 0;
    const WORD wWrap = wGetTextItemWrap(wItemId);
    const DWORD cFront = (wWrap == 2 || wWrap == 4) ? 1 : 0;
    const DWORD cBack = (wWrap == 3 || wWrap == 4) ? 1 : 0;
    // The stars stand in the file but not in the result, so the work buffer has room for them
    // beyond cbOut. With cbOut 20 and one star it is 20 + 4 + 2 = 26 bytes.
    const DWORD cbWork = cbOut + 2 * sizeof(WCHAR) * (cFront + cBack) + sizeof(WCHAR);
    WCHAR* pWork = static_cast<WCHAR*>(pAllocZeroed(cbWork));
    if (pWork == nullptr) {
        vCopyDefault(pOut, cbOut, pDefault);
        return FALSE;
    }
    const bool bNumbered = bIsNumberedTextItem(wItemId) != FALSE;
    DWORD cchJoined = 0;
    for (INT i = 0; i < MULTILINE_MAX_LINES; ++i) {
        WCHAR szKey[16];
        LPCWSTR pUseKey = pKey;
        if (bNumbered) {
            RxFormatW(szKey, 16, u"%d", i);
            pUseKey = szKey;
        }
        // The default "error" serves as the mark of a missing key, since bReadLoadedKey returns
        // TRUE for that as well.
        bReadLoadedKey(pPath, pUseKey, u"error", pWork, cbWork, pFile);
        if (lstrcmpW(pWork, u"error") == 0) {
            // No first line means no text at all, so the default applies. Later on a missing
            // number is the end: with keys 0, 1 and 3 the text is made of 0 and 1.
            if (i == 0)
                vCopyDefault(pOut, cbOut, pDefault);
            break;
        }
        DWORD n = cchText(pWork, cbWork / sizeof(WCHAR));
        if (n >= cFront + cBack) {
            const WCHAR* pLine = pWork + cFront;
            const DWORD cchLine = n - cFront - cBack;
            // A line after the first of a numbered item follows a CR LF;
            // a line that does not fit is left out with its line break.
            const DWORD cchBreak = (bNumbered && i > 0) ? 2 : 0;
            // The strict comparison keeps one character for the closing zero. With cchOut 10, 4
            // characters joined and a break of 2, a line of 3 fits (9) and a line of 4 does not
            // (10).
            if (cchLine != 0 && cchJoined + cchBreak + cchLine < cchOut) {
                if (cchBreak != 0) {
                    pOut[cchJoined++] = u'\r';
                    pOut[cchJoined++] = u'\n';
                }
                std::memcpy(pOut + cchJoined, pLine, cchLine * sizeof(WCHAR));
                cchJoined += cchLine;
            }
        }
        pOut[cchJoined] = 0;
        if (!bNumbered)
            break;
    }
    vFreeAndNull(reinterpret_cast<void**>(&pWork));
    return TRUE;
}
