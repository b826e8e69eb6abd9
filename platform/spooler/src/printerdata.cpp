// Printer data: typed values under key names of a printer ("PrinterDriverData"
// for the calls without a key).
#include "rx/wstr.h"
#include "spooler.h"

using namespace rx::spool;
namespace sql = rx::sql;

namespace {

constexpr char16_t kDriverDataKey[] = u"PrinterDriverData";

DWORD GetData(HANDLE hPrinter, std::u16string_view key, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
              DWORD nSize, LPDWORD pcbNeeded) {
    if (!pcbNeeded || key.empty() || (!pData && nSize)) return ERROR_INVALID_PARAMETER;
    return GuardCode([&]() -> DWORD {
        Spooler& sp = Instance();
        std::lock_guard<std::mutex> lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h) return ERROR_INVALID_HANDLE;
        rx::sql::Stmt st(sp.Database(),
                         "SELECT type, data FROM printer_data WHERE printer = ? AND key_folded = ? AND folded = ?");
        st.Bind(1, h->printer).Bind(2, rx::sql::Fold(key)).Bind(3, rx::sql::Fold(View(pValueName)));
        if (!st.Step()) return ERROR_FILE_NOT_FOUND;
        std::vector<BYTE> data = st.Blob(1);
        if (pType) *pType = static_cast<DWORD>(st.Int(0));
        *pcbNeeded = static_cast<DWORD>(data.size());
        if (nSize < data.size()) return ERROR_MORE_DATA;
        if (!data.empty()) std::memcpy(pData, data.data(), data.size());
        return ERROR_SUCCESS;
    });
}

DWORD SetData(HANDLE hPrinter, std::u16string_view key, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
              DWORD cbData) {
    if (key.empty() || (!pData && cbData)) return ERROR_INVALID_PARAMETER;
    return GuardCode([&]() -> DWORD {
        Spooler& sp = Instance();
        std::lock_guard<std::mutex> lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h) return ERROR_INVALID_HANDLE;
        if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
        return sp.Database().Write([&]() -> DWORD {
            if (!sp.Printer(h->printer)) return ERROR_INVALID_PRINTER_NAME;
            std::u16string_view name = View(pValueName);
            rx::sql::Stmt st(sp.Database(),
                             "INSERT OR REPLACE INTO printer_data(printer, key_folded, key, folded, name, type, data) "
                             "VALUES(?, ?, ?, ?, ?, ?, ?)");
            st.Bind(1, h->printer).Bind(2, rx::sql::Fold(key)).Bind(3, rx::ToUtf8(key));
            st.Bind(4, rx::sql::Fold(name)).Bind(5, rx::ToUtf8(name)).Bind(6, Type);
            st.BindBlob(7, pData, cbData).Run();
            return ERROR_SUCCESS;
        });
    });
}

}  // namespace

DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
    return GetData(hPrinter, kDriverDataKey, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
    return SetData(hPrinter, kDriverDataKey, pValueName, Type, pData, cbData);
}

DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                        DWORD nSize, LPDWORD pcbNeeded) {
    return GetData(hPrinter, View(pKeyName), pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                        DWORD cbData) {
    return SetData(hPrinter, View(pKeyName), pValueName, Type, pData, cbData);
}

DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
    return GuardCode([&]() -> DWORD {
        Spooler& sp = Instance();
        std::lock_guard<std::mutex> lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h) return ERROR_INVALID_HANDLE;
        if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
        return sp.Database().Write([&]() -> DWORD {
            rx::sql::Stmt st(sp.Database(),
                             "DELETE FROM printer_data WHERE printer = ? AND key_folded = ? AND folded = ?");
            st.Bind(1, h->printer).Bind(2, rx::sql::Fold(kDriverDataKey)).Bind(3, rx::sql::Fold(View(pValueName)));
            st.Run();
            return sp.Database().Changes() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    });
}
