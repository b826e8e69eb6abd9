// Dialog helpers: combo positions of option values and the sheet notice.
#include "engine/engine_state.h"
#include "rx/prsht.h"
#include "rx/winuser.h"

WORD ComboIndexOfValue(const OPTIONLIST* pList, SHORT sValue)
{
    if (pList == nullptr)
        return 0xFFFF;
    const OPTIONRECORD* rec = pOptionRecords(const_cast<OPTIONLIST*>(pList));
    WORD allowed = 0;
    for (SHORT i = 0; i < pList->sCount; ++i) {
        if (rec[i].sState != 1)
            continue;
        if (rec[i].sValue == sValue)
            return allowed;
        ++allowed;
    }
    return 0xFFFF;
}

WORD OptionIndexOfValue(const OPTIONLIST* pList, SHORT sValue)
{
    if (pList == nullptr)
        return 0xFFFF;
    const OPTIONRECORD* rec = pOptionRecords(const_cast<OPTIONLIST*>(pList));
    for (SHORT i = 0; i < pList->sCount; ++i)
        if (rec[i].sValue == sValue)
            return static_cast<WORD>(i);
    return 0xFFFF;
}

LRESULT NotifySheetChanged(HWND hPage)
{
    return SendMessageW(GetParent(hPage), PSM_CHANGED, reinterpret_cast<WPARAM>(hPage), 0);
}
