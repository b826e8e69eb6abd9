// The engine's run-time fields of one UI parameter block, and the access
// of the engine's sources to the block bound on the calling thread.
#pragma once

#include "engine/engine.h"
#include "settings/uiblock.h"

struct ENGINESTATE {
    const UITABLES* pTables;
    void** apValue;        // per item row: the bound value record
    SHORT* asSnapshot;     // per item row
    DWORD* adwEnabled;     // per control row
    LONG* alGate;          // per row of the first gate table
    LONG* alGate2;         // per row of the second gate table
};

namespace engine {

ENGINESTATE* State();                  // of the bound block, or null
inline const UITABLES* Tables()
{
    ENGINESTATE* s = State();
    return s != nullptr ? s->pTables : nullptr;
}
int ItemRow(WORD wItem);               // first row of the id, -1
const UIITEM* ItemOf(WORD wItem);      // null when unknown
int ControlRow(WORD wControl);         // first control row of the id, -1
// Option records of a bound list item: the list header and the kind.
OPTIONLIST* ListOf(WORD wItem, int* piKind);
BOOL bSameRadioGroup(WORD a, WORD b);  // both radio rows bound to one list

}  // namespace engine
