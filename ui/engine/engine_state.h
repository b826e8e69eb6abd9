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
    // The resolution's snapshot of the per-tray media table, and the paper
    // codes the custom-size dialog produced for 111 and 114 (kept per block:
    // two sheets of one process never share them).
    MEDIATYPELIST TraySnapshot;
    SHORT asPaperShadow[2];
    // Width, length and the left, top, right, bottom margins (0.01 mm) of
    // the user-defined original (0) and output (1) papers.
    LONG alPaperGeom[2][6];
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

// While a refused option is explained (settingwhy.cpp), the evaluators note
// the settings that made a step refuse it; otherwise this does nothing.
void NoteCause(WORD wItem);
// A step refused it for the paper, layout or finishing.
void NoteOtherCause();

}  // namespace engine
