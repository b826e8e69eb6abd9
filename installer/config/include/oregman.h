// ORegManC: a small settings store over a registry key, or over an INI file
// held in memory (the installer reads its INI files through it on NT 4.0).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "rx/wintypes.h"
#include "rx/winreg.h"

// One value of an owner object that LoadValues/SaveValues transfer.
struct OREGVALUEDEF {
    const WCHAR* name;
    int32_t kind;    // REGVAL_NUMBER, REGVAL_BINARY, REGVAL_STRING; 0 ends the table
    int32_t offset;  // of the member from the start of the owner
    union {
        int32_t defNumber;
        int32_t blockSize;
        const WCHAR* defString;
    };
};
static_assert(sizeof(OREGVALUEDEF) == 24, "value descriptor layout");
static_assert(offsetof(OREGVALUEDEF, defString) == 16, "value descriptor layout");

enum : int32_t { REGVAL_END = 0, REGVAL_NUMBER = 1, REGVAL_BINARY = 2, REGVAL_STRING = 3 };
// String members and registry string reads hold at most this many characters
// with the terminator.
inline constexpr DWORD kRegStringChars = 128;

class ORegManC {
public:
    ORegManC(HKEY rootKey, const WCHAR* productKey, const OREGVALUEDEF* valueTable);
    virtual ~ORegManC();
    ORegManC(const ORegManC&) = delete;
    ORegManC& operator=(const ORegManC&) = delete;

    virtual void SetKey(const WCHAR* sub);
    virtual void LoadValues();
    virtual void SaveValues();

    int OpenRead(const WCHAR* sub);
    int OpenWrite(const WCHAR* sub);
    void Close();

    void GetString(WCHAR* out, const WCHAR* name, const WCHAR* def);  // out: kRegStringChars
    void SetString(const WCHAR* name, const WCHAR* value);
    int GetNumber(const WCHAR* name, int def);
    void SetNumber(const WCHAR* name, int value);
    DWORD GetBinary(const WCHAR* name, void* buffer, DWORD size);
    void SetBinary(const WCHAR* name, const void* data, DWORD size);

    int LoadIniFile(const WCHAR* path);
    // The cached value, or def (null: empty) when absent; 1 when found.
    int GetIniString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD size);
    void SetIniString(const WCHAR* section, const WCHAR* key, const WCHAR* value);
    void SetIniNumber(const WCHAR* section, const WCHAR* key, int number);
    void SetIniBinary(const WCHAR* section, const WCHAR* key, DWORD size, const void* data);
    int GetIniNumber(const WCHAR* section, const WCHAR* key, int def);
    DWORD GetIniBinary(const WCHAR* section, const WCHAR* key, DWORD size, void* buffer);
    void ReleaseIniCache();

    bool IsIniMode() const { return iniMode_ != 0; }
    size_t SectionCount() const;
    void SetRootKey(HKEY key) { rootKey_ = key; }

    static void SetCompanyName(const WCHAR* name);
    static const WCHAR* GetCompanyName();
    static void SetAppKey(const WCHAR* key);
    static void SetAppKeyFor(const WCHAR* name);

private:
    struct KeyNode {
        std::u16string key, value;
    };
    struct SectionNode {
        std::u16string name;
        std::vector<KeyNode> keys;
    };
    const std::u16string* Find(const std::u16string& section, const std::u16string& key) const;
    std::u16string& Create(const std::u16string& section, const std::u16string& key);
    void AddLine(std::u16string line);

    int iniMode_ = 0;
    std::u16string iniPath_;
    HKEY openKey_ = nullptr;
    std::vector<SectionNode> sections_;
    HKEY rootKey_;
    std::u16string productKey_;
    std::u16string subKey_;
    const OREGVALUEDEF* valueTable_;
};
