// Text access to a setting file: values are written key by key through the
// profile writer; reading loads the whole file once per walk, indexes its
// sections and looks keys up in memory with a strict line syntax (lines end
// with CR LF or LF alone, keys are compared exactly). Three text items keep several lines or
// leading and trailing blanks: they are written as numbered keys or wrapped
// with stars.
#pragma once

#include "rx/wintypes.h"

struct UIPARAMBLOCK;
struct SETFILEENTRY;

// Position of one value in the walk: the row of the item's section, the
// item's row, and the section and key indices.
struct SETFILEPATH {
    SHORT sSectionRow;
    SHORT sRow;
    SHORT j;
    SHORT k;
};

struct LOADEDSECTION {
    WCHAR szName[64];
    const char* pStart;   // just after the header line, null when absent
    SHORT sRow;
    SHORT j;
};

struct LOADEDSETTINGFILE {
    WCHAR szPath[MAX_PATH];
    char* pBytes;         // the file as read, with a terminating zero
    DWORD cbBytes;
    BOOL bUtf8;           // the bytes are UTF-8 (else the ANSI code page)
    WORD wEncoding;       // SETFILE_ENCODING_*: how the file itself is written
    LOADEDSECTION* pSections;
    DWORD cSections;
};

// How a loaded file is written: pBytes hold the file's own bytes (plain),
// or its bytes without the UTF-8 byte order mark, or its UTF-16 text
// (little-endian, with byte order mark) in UTF-8.
#define SETFILE_ENCODING_PLAIN 0
#define SETFILE_ENCODING_UTF8_BOM 1
#define SETFILE_ENCODING_UTF16 2

// Largest file the reader loads (larger files are refused).
#define SETTINGFILE_MAX_BYTES (16u * 1024u * 1024u)

LOADEDSETTINGFILE* pLoadSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath);
void vFreeLoadedSettingFile(LOADEDSETTINGFILE* pFile);
const char* pFindLoadedSection(LPCWSTR pSectionName, const LOADEDSETTINGFILE* pFile);
const char* pFindSectionStart(const SETFILEPATH* pPath, const LOADEDSETTINGFILE* pFile);
// The value of a key of the section that starts at pSectionStart (as
// pFindLoadedSection gives it) into pOut (may be null to ask only); FALSE
// when the section holds no such key line.
BOOL bFindLoadedKey(const char* pSectionStart, LPCWSTR pKey, LPWSTR pOut, DWORD cbOut,
                    const LOADEDSETTINGFILE* pFile);
// The file was cut short: its last line has no line end and breaks off
// inside a section's name or a key. (A complete last line without a line
// end, as editors save it, is no cut.) pLine (may be null) receives the
// broken line.
BOOL bLoadedFileLastLineCut(const LOADEDSETTINGFILE* pFile, LPWSTR pLine, DWORD cchLine);
// The name of the file's last section (the last "[name]" line) into pName
// (may be null to ask only); FALSE when the file holds no section.
BOOL bLoadedLastSection(const LOADEDSETTINGFILE* pFile, LPWSTR pName, DWORD cchName);
// The first line of the file that no setting file holds: a section line
// ("[name]") whose name is neither a section of the settings table the file
// was indexed for nor one of the further names given, or a line that is
// neither a section line, a key line ("key=value"), a comment (";...") nor
// blank. Such a line is a section's name damaged in the file, which leaves
// the keys under it to no section (or to the one before). FALSE when there
// is none; else pLine (may be null) receives the line and *pdwLine (may be
// null) its number, from 1.
BOOL bLoadedFileStrangeLine(const LOADEDSETTINGFILE* pFile, const LPCWSTR* apOtherSections, DWORD cOtherSections,
                            LPWSTR pLine, DWORD cchLine, DWORD* pdwLine);
BOOL bReadLoadedKey(const SETFILEPATH* pPath, LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pOut, DWORD cbOut,
                    const LOADEDSETTINGFILE* pFile);
BOOL bReadProfileValue(const SETFILEPATH* pPath, WORD wItemId, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pDefault,
                       LPWSTR pOut, DWORD cbOut, const LOADEDSETTINGFILE* pFile);
BOOL bWriteProfileValue(WORD wItemId, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pValue, LPCWSTR pPath);

// A setting file written by a walk: the values are collected in the file's
// INI model and the file is replaced once when the writer is closed, so
// that a walk of hundreds of keys rewrites the file once (the bytes are
// those that key-by-key profile writes give).
struct SETFILEWRITER;
SETFILEWRITER* pOpenSettingFileWriter(LPCWSTR pPath);
// One value (the three text items split or wrapped); FALSE when the text
// cannot be stored in the file's code page.
BOOL bWriterPutValue(SETFILEWRITER* pWriter, WORD wItemId, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pValue);
// Writes the file (when anything was put) and frees the writer; FALSE when
// the file could not be written.
BOOL bCloseSettingFileWriter(SETFILEWRITER** ppWriter);

WORD wGetTextItemWrap(WORD wItemId);
BOOL bIsNumberedTextItem(WORD wItemId);
BOOL bIsTabToSpaceItem(WORD wItemId);
BOOL bWriteMultiLineText(LPCWSTR pSection, WORD wItemId, LPCWSTR pKey, LPCWSTR pText, LPCWSTR pPath);
BOOL bReadMultiLineText(const SETFILEPATH* pPath, WORD wItemId, LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pDefault,
                        LPWSTR pOut, DWORD cbOut, const LOADEDSETTINGFILE* pFile);
