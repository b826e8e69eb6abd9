// The item model: binding of the item table to a block, the lookups, and
// the control tests of the control table.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/engine_state.h"
#include "engine/resolve.h"
#include "pages/pagepattern.h"
#include "rx/commctrl.h"
#include "rx/winuser.h"
#include "settings/papercat.h"
#include "settings/strcache.h"

namespace {

// Every thread's binding, so that destroying a block can unbind it on all.
// The slots form a list through the slots themselves, under a mutex of
// constant initialisation: the registry takes no heap and has nothing to
// destroy, so it goes with the library when the library is unloaded and a
// slot that leaves late still finds it.
struct BindingSlot;
// Guards the list head and the links between slots. The block pointer inside a slot is not covered
// by it: the owning thread stores and loads that without the lock.
constinit std::mutex g_slotMutex;
constinit BindingSlot* g_slots = nullptr;
struct BindingSlot {
    // Atomic because UnbindEverywhere may clear it from another thread while the owner is using
    // its slot.
    std::atomic<UIPARAMBLOCK*> pBlock{nullptr};
    BindingSlot* pPrev = nullptr;
    BindingSlot* pNext = nullptr;
    BindingSlot()
    {
        std::lock_guard<std::mutex> lock(g_slotMutex);
        // A new slot goes in at the head, so its own pPrev stays null; the destructor relies on
        // that to recognise the head.
        pNext = g_slots;
        if (pNext != nullptr)
            pNext->pPrev = this;
        g_slots = this;
    }
    ~BindingSlot()
    {
        std::lock_guard<std::mutex> lock(g_slotMutex);
        if (pPrev != nullptr)
            pPrev->pNext = pNext;
        else if (g_slots == this)
            g_slots = pNext;
        if (pNext != nullptr)
            pNext->pPrev = pPrev;
    }
};
// Each thread has its own current block. BindItemsToState sets it, and the lookups below, which
// take an item id but no block, find their tables and values through it.
thread_local BindingSlot t_slot;

// Gives either a complete state or null, never a partial one, and throws nothing. The arrays start
// zeroed and hold one element more than their table has rows, so a table with 0 rows still gets an
// array of one element. The tables are only pointed to and must outlive the state.
ENGINESTATE* NewState(const UITABLES* t)
{
    auto* s = new (std::nothrow) ENGINESTATE{};
    if (s == nullptr)
        return nullptr;
    s->pTables = t;
    s->apValue = new (std::nothrow) void*[static_cast<size_t>(t->cItems) + 1]();
    s->asSnapshot = new (std::nothrow) SHORT[static_cast<size_t>(t->cItems) + 1]();
    s->adwEnabled = new (std::nothrow) DWORD[static_cast<size_t>(t->cControls) + 1]();
    s->alGate = new (std::nothrow) LONG[static_cast<size_t>(t->cGates) + 1]();
    s->alGate2 = new (std::nothrow) LONG[static_cast<size_t>(t->cGates2) + 1]();
    // The allocations are checked together; delete[] accepts the null pointers of those that
    // failed.
    if (!s->apValue || !s->asSnapshot || !s->adwEnabled || !s->alGate || !s->alGate2) {
        delete[] s->apValue;
        delete[] s->asSnapshot;
        delete[] s->adwEnabled;
        delete[] s->alGate;
        delete[] s->alGate2;
        delete s;
        return nullptr;
    }
    return s;
}

void FreeState(ENGINESTATE* s)
{
    if (s == nullptr)
        return;
    delete[] s->apValue;
    delete[] s->asSnapshot;
    delete[] s->adwEnabled;
    delete[] s->alGate;
    delete[] s->alGate2;
    delete s;
}

// Clears the binding of every thread that is bound to this block. Holding the mutex for the whole
// walk keeps an ending thread from unlinking its slot midway.
void UnbindEverywhere(UIPARAMBLOCK* pBlock)
{
    std::lock_guard<std::mutex> lock(g_slotMutex);
    for (BindingSlot* slot = g_slots; slot != nullptr; slot = slot->pNext) {
        // Set afresh for each slot, since a failed exchange overwrites it with the value it found.
        // The exchange leaves a slot alone when it is bound to another block.
        UIPARAMBLOCK* expected = pBlock;
        slot->pBlock.compare_exchange_strong(expected, nullptr);
    }
}

// Shows the four rule tables as plain SHORT arrays with a row width and a row count, so that one
// loop can walk rules of any arity. The width is the struct size in shorts: a rule of 12 bytes
// would give 6. The rule structs must therefore consist of SHORT fields without padding.
void SetRuleViews(UIPARAMBLOCK* pBlock, const UITABLES* t)
{
    pBlock->aRuleTables[0] = {reinterpret_cast<const SHORT*>(t->pPairRules), sizeof(PAIRRULE) / 2, t->cPairRules};
    pBlock->aRuleTables[1] = {reinterpret_cast<const SHORT*>(t->pTripleRules), sizeof(TRIPLERULE) / 2, t->cTripleRules};
    pBlock->aRuleTables[2] = {reinterpret_cast<const SHORT*>(t->pQuadRules), sizeof(QUADRULE) / 2, t->cQuadRules};
    pBlock->aRuleTables[3] = {reinterpret_cast<const SHORT*>(t->pQuintRules), sizeof(QUINTRULE) / 2, t->cQuintRules};
}

BOOL AttachHook(UIPARAMBLOCK* pBlock)
{
    const UITABLES* t = pConstantUiTables();
    // The state is allocated before the block is touched, so a failure leaves the block as it was.
    ENGINESTATE* s = NewState(t);
    if (s == nullptr)
        return FALSE;
    pBlock->pUiTables = t;
    pBlock->pEngineState = s;
    SetRuleViews(pBlock, t);
    return TRUE;
}

void DetachHook(UIPARAMBLOCK* pBlock)
{
    // An outcome of the initial resolve that no page showed goes with the
    // block (a block prepared without pages, or a sheet closed unseen).
    vFreeDeferredOutcome(pBlock);
    // Threads are unbound before the state is freed, as engine::State would otherwise keep handing
    // out the freed pointer.
    UnbindEverywhere(pBlock);
    FreeState(static_cast<ENGINESTATE*>(pBlock->pEngineState));
    pBlock->pEngineState = nullptr;
    pBlock->pUiTables = nullptr;
}

const UIENGINEHOOKS kHooks = {AttachHook, DetachHook};
// The comma expression installs the hooks during static initialisation and then yields true;
// vRegisterConstraintEngine installs the same table again on request.
const bool g_registered = (vSetUiEngineHooks(&kHooks), true);

// ---- binders, one per dialog ----

#define B(id, expr) \
    case id:        \
        return (void*)(expr)

// The binders map a control id to the address of its value record: members already holding a
// pointer are returned as they are, embedded records by address. Ids not listed give null. The
// result is cached in the engine state, so after a list pointer in the block is replaced the items
// must be bound again.
void* Bind100(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(125, b->lpLayout); B(127, b->lpOrder); B(129, b->lpBorder2);
        // Two ids returning the same pointer share one value, and that identity is what
        // bSameRadioGroup tests for radio items.
        B(106, b->lpOrientation); B(107, b->lpOrientation);
        B(111, b->lpMediaSize); B(114, b->lpOutputPaper); B(116, &b->Zoom); B(120, b->lpMediaSource);
        B(122, b->lpMediaType); B(123, &b->Layout_Check2); B(174, b->lpBindPosit); B(176, b->lpPRNType);
        B(124, &b->Nup_Check); B(155, &b->BindMargin_Check); B(103, &b->Copies); B(139, b->lpOutputTray);
        B(172, b->lpOutputMethod); B(141, b->lpOutputOrder); B(142, &b->Sort_Check); B(143, &b->Collate_Check);
        B(157, &b->PaperLess_Check); B(163, b->p100); B(164, b->p100);
        B(130, &b->Staple_Check); B(131, b->lpStaple); B(136, &b->Punch_Check); B(186, b->lpPunchHoles);
        B(177, &b->Saddle_Check);
        B(3310, b->p510); B(3311, b->p511); B(3312, b->p512); B(3313, &b->p513); B(3600, b->p581); B(3601, b->p582);
    default:
        return nullptr;
    }
}
void* Bind2900(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(2902, b->lpLayout); B(2904, b->lpOrder); B(2906, b->lpBorder2);
    default:
        return nullptr;
    }
}
void* Bind2300(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(2306, &b->fMargin); B(2310, &b->bMargin); B(2301, b->lpMarginMode); B(2302, b->lpMarginMode);
        B(2315, &b->MarginEqual_Check);
    default:
        return nullptr;
    }
}
void* Bind200(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(201, &b->Front_Check); B(202, b->lpFrontCover); B(203, b->lpFrontCover); B(212, b->lpFrontCoverTray);
        B(205, &b->Back_Check); B(206, b->lpBackCover); B(207, b->lpBackCover); B(214, b->lpBackCoverTray);
        B(314, &b->Chapter_Check); B(215, &b->InterSheet_Check); B(247, b->lpInterSheetList);
        B(3330, b->p530); B(3331, b->p531); B(3332, b->p532); B(3333, &b->p533);
        B(3350, b->p550); B(3351, b->p551); B(3352, b->p552); B(3353, &b->p553);
    default:
        return nullptr;
    }
}
void* Bind400(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(401, b->lpOverlay); B(402, b->lpOverlay); B(403, b->lpOverlay); B(404, &b->OverlayPrompt);
    default:
        return nullptr;
    }
}
void* Bind500(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(501, &b->Watermark_Use); B(504, b->lpWatermarkOrder); B(505, b->lpWatermarkOrder);
        B(506, &b->FirstPageOnly); B(522, b->lpPrintPageC); B(518, &b->CopyNo_Check);
        B(524, &b->CopyNo_WM_StartC); B(540, b->lpWMNumDensity);
    default:
        return nullptr;
    }
}
void* Bind600(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(605, b->lpDither); B(606, b->lpDither); B(607, b->lpDither); B(635, &b->EngSaveToner_Check);
        B(649, &b->DraftPrint); B(637, &b->PrintCAD_Check); B(638, b->lpPrintCADMode); B(639, b->lpPrintCADMode);
        B(614, b->lpSmoothing); B(671, b->lpBrushPtPit); B(672, b->lpBrushPtPit);
    default:
        return nullptr;
    }
}
void* Bind700(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(701, &b->FontUseFlg); B(713, b->lpDLFontFormat);
    default:
        return nullptr;
    }
}
void* Bind900(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(902, b->lpOutput); B(903, b->lpOutput);
    default:
        return nullptr;
    }
}
void* Bind2920(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(2921, b->lpMediaType); B(2923, b->lpWeight); B(2925, b->lpPaperColor); B(2927, &b->PaperPunch_Check);
    default:
        return nullptr;
    }
}
void* Bind2910(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(2913, &b->OHPInterLeave_Check); B(3300, b->p500);
    default:
        return nullptr;
    }
}
void* Bind2020(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(2021, b->lpOhpIntlvType); B(2022, b->lpOhpIntlvType); B(2024, b->lpOIPaperTray);
    default:
        return nullptr;
    }
}
void* Bind2355(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(2357, b->lpWidePaperPos); B(2358, b->lpWidePaperPos); B(2359, b->lpWidePaperPos);
    default:
        return nullptr;
    }
}
void* Bind2950(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(2952, &b->UserAuth_Check); B(2953, b->lpAuthUserMode); B(2954, b->lpAuthUserMode);
        B(2962, &b->SecMana_Check);
    default:
        return nullptr;
    }
}
void* Bind2400(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(2405, b->lpInterSheetListPRNType); B(2407, b->lpInterSheetListTray); B(2413, b->lpInterSheetListStaple);
        B(2435, &b->InterSheetListStapleStop); B(2415, b->lpInterSheetListPunch);
        B(2417, b->lpInterSheetListMediaType); B(2419, b->lpInterSheetListPaperWeight);
        B(2421, b->lpInterSheetListPaperColor); B(2423, b->lpInterSheetListPaperHoles);
        B(2425, &b->PrnTabIndex); B(2429, b->lpPrnTabIndexNo);
    default:
        return nullptr;
    }
}
void* Bind2450(UIPARAMBLOCK* b, WORD id)
{
    switch (id) {
        B(2453, b->lpTabTextOrient); B(2455, b->lpTabTextAlign);
    default:
        return nullptr;
    }
}
#undef B

// Picks the binder by the dialog that owns the item, as given in the item table. An item of a
// dialog without a case here is bound to null and then reads as having no value.
void* BindForDialog(UIPARAMBLOCK* b, WORD wDialog, WORD id)
{
    switch (wDialog) {
    case 100: return Bind100(b, id);
    case 200: return Bind200(b, id);
    case 400: return Bind400(b, id);
    case 500: return Bind500(b, id);
    case 600: return Bind600(b, id);
    case 700: return Bind700(b, id);
    case 800: return pBindDeviceOptionItem(b, id);
    case 900: return Bind900(b, id);
    case 2020: return Bind2020(b, id);
    case 2300: return Bind2300(b, id);
    case 2355: return Bind2355(b, id);
    case 2400: return Bind2400(b, id);
    case 2450: return Bind2450(b, id);
    case 2900: return Bind2900(b, id);
    case 2910: return Bind2910(b, id);
    case 2920: return Bind2920(b, id);
    case 2950: return Bind2950(b, id);
    default: return nullptr;
    }
}

size_t NameLength(const WCHAR* p)
{
    size_t n = 0;
    // Stops at 64 characters, so a name that fills its field without a terminator is still
    // measured correctly.
    while (n < 64 && p[n] != 0)
        ++n;
    return n;
}

// Value records sit at any byte offset of the block: read the first field
// byte-wise.
void* HeaderShorts(WORD wItem)
{
    const UIITEM* it = engine::ItemOf(wItem);
    // Buttons carry no value and are never given a pointer at binding.
    if (it == nullptr || it->wKind == ITEMKIND_BUTTON)
        return nullptr;
    ENGINESTATE* s = engine::State();
    // The pointer difference is the item's row and selects the cached pointer. It is valid only
    // while the item comes from the same array that the bound state points to.
    return s->apValue[it - s->pTables->pItems];
}

}  // namespace

// ---- registration and tables of a block ----

void vRegisterConstraintEngine()
{
    (void)g_registered;
    vSetUiEngineHooks(&kHooks);
}

const UITABLES* pUiTablesOf(const UIPARAMBLOCK* pBlock)
{
    // Without a block, or before tables are attached, callers get the constant tables and never
    // null.
    if (pBlock == nullptr || pBlock->pUiTables == nullptr)
        return pConstantUiTables();
    return static_cast<const UITABLES*>(pBlock->pUiTables);
}

// Replaces the tables of a block. The tables are kept by pointer, so the caller must keep them
// alive as long as the block uses them. Threads that were bound to the block are left unbound and
// must call BindItemsToState again before any lookup.
BOOL bAttachUiTables(UIPARAMBLOCK* pBlock, const UITABLES* pTables)
{
    if (pBlock == nullptr || pTables == nullptr)
        return FALSE;
    // The new state is built first: if memory runs out, the block keeps its old tables and state
    // and the threads keep their bindings.
    ENGINESTATE* s = NewState(pTables);
    if (s == nullptr)
        return FALSE;
    UnbindEverywhere(pBlock);
    FreeState(static_cast<ENGINESTATE*>(pBlock->pEngineState));
    pBlock->pEngineState = s;
    pBlock->pUiTables = pTables;
    SetRuleViews(pBlock, pTables);
    // A FALSE from here differs from the ones above: the new tables are already attached by then.
    return BuildRuleIndexes(pBlock);
}

// ---- internal access ----

ENGINESTATE* engine::State()
{
    // Null for a thread that has bound no block or whose block has since been detached.
    UIPARAMBLOCK* b = t_slot.pBlock.load(std::memory_order_relaxed);
    return b != nullptr ? static_cast<ENGINESTATE*>(b->pEngineState) : nullptr;
}

// The row found here is also the index into apValue and asSnapshot, which run parallel to the item
// table. The search is linear, and the first row with the id wins.
int engine::ItemRow(WORD wItem)
{
    const UITABLES* t = Tables();
    if (t == nullptr)
        return -1;
    for (int i = 0; i < t->cItems; ++i)
        if (t->pItems[i].wId == wItem)
            return i;
    return -1;
}

const UIITEM* engine::ItemOf(WORD wItem)
{
    const int r = ItemRow(wItem);
    return r < 0 ? nullptr : &Tables()->pItems[r];
}

int engine::ControlRow(WORD wControl)
{
    const UITABLES* t = Tables();
    // Id 0 means no control and never matches a row.
    if (t == nullptr || wControl == 0)
        return -1;
    for (int i = 0; i < t->cControls; ++i)
        if (t->pControls[i].wId == wControl)
            return i;
    return -1;
}

// Null for an unknown item and for kinds without options, and also for a combo or radio item that
// no binder knows. The kind is written only when the item is a combo or radio, so callers must
// initialise it themselves.
OPTIONLIST* engine::ListOf(WORD wItem, int* piKind)
{
    const UIITEM* it = ItemOf(wItem);
    if (it == nullptr || (it->wKind != ITEMKIND_COMBO && it->wKind != ITEMKIND_RADIO))
        return nullptr;
    if (piKind != nullptr)
        *piKind = it->wKind;
    return static_cast<OPTIONLIST*>(GetItemValuePtr(wItem));
}

// Radio buttons belong together when they are bound to the same list: 106 and 107 both resolve to
// lpOrientation, so as radio items they form one group. An id always matches itself, whatever its
// kind.
BOOL engine::bSameRadioGroup(WORD a, WORD b)
{
    if (a == b)
        return TRUE;
    const UIITEM* ia = ItemOf(a);
    const UIITEM* ib = ItemOf(b);
    if (ia == nullptr || ib == nullptr || ia->wKind != ITEMKIND_RADIO || ib->wKind != ITEMKIND_RADIO)
        return FALSE;
    void* pa = GetItemValuePtr(a);
    // The null test keeps two unbound radio items from passing as a group.
    return pa != nullptr && pa == GetItemValuePtr(b);
}

// ---- binding and lookups ----

SHORT BindItemsToState(UIPARAMBLOCK* pBlock)
{
    // A block without engine state cannot be looked up, so this thread is left unbound rather than
    // on its previous block.
    if (pBlock == nullptr || pBlock->pEngineState == nullptr) {
        t_slot.pBlock = nullptr;
        return 0;
    }
    // The binding belongs to the thread, but the pointers filled in below belong to the block's
    // state and are seen by every thread bound to that block.
    t_slot.pBlock = pBlock;
    ENGINESTATE* s = static_cast<ENGINESTATE*>(pBlock->pEngineState);
    const UITABLES* t = s->pTables;
    for (int i = 0; i < t->cItems; ++i) {
        const UIITEM& it = t->pItems[i];
        s->apValue[i] = it.wKind == ITEMKIND_BUTTON ? nullptr : BindForDialog(pBlock, it.wDialog, it.wId);
    }
    // This is the number of rows in the item table, including buttons and items that were bound to
    // null.
    return t->cItems;
}

UIPARAMBLOCK* pBoundUiBlock() { return t_slot.pBlock.load(std::memory_order_relaxed); }

// Serves dialog 800 in BindForDialog and can also be called directly, with no binding in place, as
// it reads nothing but the block passed in.
void* pBindDeviceOptionItem(UIPARAMBLOCK* b, WORD id)
{
    if (b == nullptr)
        return nullptr;
    switch (id) {
    case 844: case 845: return b->lpPDLType;
    case 846: return &b->p234;
    case 804: return b->lpOutputUnit;
    case 802: return b->lpSourceUnit;
    case 886: return b->lpMailBinKit;
    case 828: return b->lpPunchKit;
    case 842: return b->lpSaddleUnit;
    case 808: return b->lpFAXUnit;
    case 838: return b->lpCopierHardDisk;
    case 840: return b->lpAutoDuplexUnit;
    case 883: return b->lpCopierPrnChg;
    case 834: return b->lpEngine;
    case 874: return &b->Secur_Check;
    case 806: return b->lpHardDisk;
    case 810: return b->lpMemory;
    case 812: return b->lpNetworkCard;
    case 820: return b->lpFinisher;
    case 822: return b->lpLargeCapacityTray;
    case 824: return b->lpCoverSheetTray;
    case 826: return b->lpTrimmer;
    case 830: return b->lpPunchZFold;
    case 832: return b->lpFoldUnit;
    case 836: return b->lpTandem;
    case 863: return b->lpLCStackerUnit;
    case 865: return b->lpPIPunchFoldUnit;
    case 867: return b->lpPerfectBindUnit;
    case 847: return &b->p238;
    default: return nullptr;
    }
}

// Returns the pointer cached at the last binding. Null can mean an unknown id, a button, or an id
// its dialog's binder does not list.
void* GetItemValuePtr(WORD wItem)
{
    const int r = engine::ItemRow(wItem);
    return r < 0 ? nullptr : engine::State()->apValue[r];
}

// Lists and scalar records are read alike, which requires the current value to be the first SHORT
// of both. The copy through memcpy is needed because the record may be unaligned. An item without
// a value gives -1, which a caller cannot tell from a stored -1.
SHORT ItemCurrentValue(SHORT sItem)
{
    const void* p = HeaderShorts(static_cast<WORD>(sItem));
    SHORT v = -1;
    if (p != nullptr)
        std::memcpy(&v, p, sizeof v);
    return v;
}

// Stores the value without checking that it is among the item's options; an unknown or unbound
// item is silently left alone.
void SetItemCurrentValue(WORD wItem, SHORT sValue)
{
    void* p = HeaderShorts(wItem);
    if (p != nullptr)
        std::memcpy(p, &sValue, sizeof sValue);
}

SHORT ItemDefaultValue(SHORT sItem)
{
    const UIITEM* it = engine::ItemOf(static_cast<WORD>(sItem));
    const void* p = HeaderShorts(static_cast<WORD>(sItem));
    if (it == nullptr || p == nullptr)
        return -1;
    // Unlike the current value, the default is not read from a common place, so the kind decides
    // which record type to use.
    if (it->wKind == ITEMKIND_COMBO || it->wKind == ITEMKIND_RADIO)
        return static_cast<const OPTIONLIST*>(p)->sDefault;
    return static_cast<const SCALARITEM*>(p)->sDefault;
}

INT GetItemKind(WORD wItem)
{
    const UIITEM* it = engine::ItemOf(wItem);
    return it != nullptr ? it->wKind : -1;
}
WORD GetItemDialogId(WORD wItem)
{
    const UIITEM* it = engine::ItemOf(wItem);
    return it != nullptr ? it->wDialog : 0xFFFF;
}
LONG GetItemPageMask(WORD wItem)
{
    const UIITEM* it = engine::ItemOf(wItem);
    // As a LONG, -1 has every bit set, so a caller testing a page bit sees an unknown item as
    // being on all pages.
    return it != nullptr ? static_cast<LONG>(it->dwPageMask) : -1;
}
LONG GetItemValueClass(WORD wItem)
{
    const UIITEM* it = engine::ItemOf(wItem);
    return it != nullptr ? static_cast<LONG>(it->dwValueClass) : -1;
}
DWORD GetItemRuleFlag(WORD wItem)
{
    const UIITEM* it = engine::ItemOf(wItem);
    // An unknown item has no rule flags, in contrast to the -1 of the page mask and value class.
    return it != nullptr ? it->dwRuleFlag : 0;
}
LPCWSTR GetItemCaption(WORD wItem)
{
    const UIITEM* it = engine::ItemOf(wItem);
    return it != nullptr ? GetResourceString(it->dwCaption) : nullptr;
}

LPCWSTR GetItemValueText(SHORT sItem, SHORT sValue)
{
    // The values of these two items are paper ids, named by GetPaperName rather than by rows of
    // the caption table.
    if (sItem == 111 || sItem == 114)
        return GetPaperName(sValue);
    const UITABLES* t = engine::Tables();
    if (t == nullptr)
        return nullptr;
    for (int i = 0; i < t->cCaptions; ++i)
        if (t->pCaptions[i].wItem == static_cast<WORD>(sItem) && t->pCaptions[i].sValue == sValue)
            return GetResourceString(t->pCaptions[i].wCaption);
    return nullptr;
}

// Builds the item's caption and, for three id ranges, adds the current choice of the tray the item
// belongs to: a caption Media with tray text Tray 2 becomes Media(Tray 2). The tray is read from
// the bound block. A missing caption counts as empty text and still returns TRUE; a tray value
// without text leaves empty parentheses.
BOOL ItemDisplayName(WORD wItem, LPWSTR pszOut, INT cchOut)
{
    if (pszOut == nullptr || cchOut <= 0)
        return FALSE;
    pszOut[0] = 0;
    LPCWSTR cap = GetItemCaption(wItem);
    WORD tray = 0;
    if (wItem >= 3310 && wItem <= 3313)
        tray = 120;
    else if (wItem >= 3330 && wItem <= 3333)
        tray = 212;
    else if (wItem >= 3350 && wItem <= 3353)
        tray = 214;
    std::u16string s = cap != nullptr ? std::u16string(cap) : std::u16string();
    if (tray != 0) {
        LPCWSTR v = GetItemValueText(static_cast<SHORT>(tray), ItemCurrentValue(static_cast<SHORT>(tray)));
        s += u"(";
        if (v != nullptr)
            s += v;
        s += u")";
    }
    // Cuts the text to fit with its terminator: with cchOut 5, at most 4 characters are copied.
    const size_t n = s.size() < static_cast<size_t>(cchOut - 1) ? s.size() : static_cast<size_t>(cchOut - 1);
    std::memcpy(pszOut, s.data(), n * sizeof(WCHAR));
    pszOut[n] = 0;
    return TRUE;
}

// The reverse of GetItemValueText for items in the caption table. The comparison is exact,
// including case, and the first matching row wins. Since it reads that table alone, it does not
// look up paper names for 111 and 114.
SHORT ItemValueOfCaption(SHORT sItem, LPCWSTR pszText)
{
    const UITABLES* t = engine::Tables();
    if (t == nullptr || pszText == nullptr)
        return -1;
    for (int i = 0; i < t->cCaptions; ++i) {
        if (t->pCaptions[i].wItem != static_cast<WORD>(sItem))
            continue;
        LPCWSTR c = GetResourceString(t->pCaptions[i].wCaption);
        if (c != nullptr && std::u16string_view(c) == std::u16string_view(pszText))
            return t->pCaptions[i].sValue;
    }
    return -1;
}

SHORT RadioButtonValue(SHORT sControl)
{
    const UITABLES* t = engine::Tables();
    // Button values can be asked for before any block is bound; the constant tables answer then.
    const UITABLES* c = t != nullptr ? t : pConstantUiTables();
    for (int i = 0; i < c->cRadioValues; ++i)
        if (c->pRadioValues[i].sControl == sControl)
            return c->pRadioValues[i].sValue;
    return -1;
}

// The snapshot is a separate copy kept per row, not derived from the current value: it reads 0 in
// a fresh state until SetItemSnapshotValue stores something, and -1 for an unknown item.
SHORT ItemSnapshotValue(WORD wItem)
{
    const int r = engine::ItemRow(wItem);
    return r < 0 ? -1 : engine::State()->asSnapshot[r];
}
void SetItemSnapshotValue(WORD wItem, SHORT sValue)
{
    const int r = engine::ItemRow(wItem);
    if (r >= 0)
        engine::State()->asSnapshot[r] = sValue;
}

// ---- options ----

SHORT OptionCount(WORD wItem)
{
    OPTIONLIST* l = engine::ListOf(wItem, nullptr);
    return l != nullptr ? l->sCount : 0;
}

SHORT OptionValue(WORD wItem, WORD wIndex)
{
    int kind = 0;
    OPTIONLIST* l = engine::ListOf(wItem, &kind);
    if (l == nullptr || wIndex >= static_cast<WORD>(l->sCount))
        return -1;
    // Combo options are full records with a name; radio options are short value records that begin
    // right after the list header, hence l + 1. Using the wrong type would step through the list
    // with the wrong stride, so the state accessors below make the same distinction.
    if (kind == ITEMKIND_COMBO)
        return pOptionRecords(l)[wIndex].sValue;
    return reinterpret_cast<VALUERECORD*>(l + 1)[wIndex].sValue;
}

SHORT OptionState(WORD wItem, WORD wIndex)
{
    int kind = 0;
    OPTIONLIST* l = engine::ListOf(wItem, &kind);
    // An index past the end reads as state 0, the same as an option that is not allowed; code here
    // treats state 1 as allowed.
    if (l == nullptr || wIndex >= static_cast<WORD>(l->sCount))
        return 0;
    if (kind == ITEMKIND_COMBO)
        return pOptionRecords(l)[wIndex].sState;
    return reinterpret_cast<VALUERECORD*>(l + 1)[wIndex].sState;
}

void SetOptionState(WORD wItem, WORD wIndex, SHORT sState)
{
    int kind = 0;
    OPTIONLIST* l = engine::ListOf(wItem, &kind);
    if (l == nullptr || wIndex >= static_cast<WORD>(l->sCount))
        return;
    if (kind == ITEMKIND_COMBO)
        pOptionRecords(l)[wIndex].sState = sState;
    else
        reinterpret_cast<VALUERECORD*>(l + 1)[wIndex].sState = sState;
}

// ---- combo boxes and owner dialogs ----

void ReadComboSelection(HWND hPage, WORD wItem, OPTIONLIST* pList, UIPARAMBLOCK* pBlock)
{
    (void)pBlock;
    if (pList == nullptr)
        return;
    HWND hCombo = GetDlgItem(hPage, wItem);
    if (hCombo == nullptr)
        return;
    // With no selection the list keeps its current value, as it does on each early return in this
    // method.
    const LRESULT sel = SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
    if (sel < 0)
        return;
    OPTIONRECORD* rec = pOptionRecords(pList);
    // For these two items the selected entry carries the option value as its item data, so names
    // play no part. The value is taken over only if the list contains it.
    if (wItem == 139 || wItem == 186) {
        const SHORT v = static_cast<SHORT>(SendMessageW(hCombo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
        for (SHORT i = 0; i < pList->sCount; ++i)
            if (rec[i].sValue == v) {
                pList->sCurrent = v;
                return;
            }
        return;
    }
    WCHAR text[260] = {};
    const LRESULT len = SendMessageW(hCombo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
    if (len < 0 || len >= 260)
        return;
    SendMessageW(hCombo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
    // Names may repeat (a user paper named like a standard one): among the
    // options with that name, the one at the combo's position wins, i.e.
    // the sel-th allowed option; otherwise the first with that name.
    int first = -1, allowed = 0;
    // Take rows A, X, X with states 1, 0, 1: the combo shows A and X. For selection 1, row 1 has
    // the right name but is not allowed, so it is only remembered as first and the count stays at
    // 1. Row 2 then matches both name and position, and its value is taken.
    for (SHORT i = 0; i < pList->sCount; ++i) {
        const bool same = std::u16string_view(rec[i].szName, NameLength(rec[i].szName)) == std::u16string_view(text);
        if (same && first < 0)
            first = i;
        if (rec[i].sState == 1) {
            if (allowed == sel && same) {
                pList->sCurrent = rec[i].sValue;
                return;
            }
            ++allowed;
        }
    }
    // Reached when no allowed option has both the name and the position, for instance when the
    // combo is ordered differently from the list.
    if (first >= 0)
        pList->sCurrent = rec[first].sValue;
}

INT RefreshItemOnOwnerDialog(HWND hPage, SHORT sItem, SHORT sValue)
{
    // The owner's refresh handler runs on its own window only (a test page
    // that holds the same controls keeps its own context).
    const WORD owner = GetItemDialogId(static_cast<WORD>(sItem));
    if (hPage != nullptr && rxpi::bIsWindowOfPage(hPage, owner))
        rxpi::RefreshAllPages(hPage, static_cast<WORD>(sItem), static_cast<WORD>(sValue));
    // The owner is returned whether or not a refresh ran; for an unknown item it is 0xFFFF.
    return owner;
}

// ---- control tests ----

BOOL bPclXlVectorOutput(const UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return FALSE;
    // A missing list counts as value 0, so without a PDL list the outcome depends on the graphics
    // mode alone.
    const SHORT gm = pBlock->lpGraphicsMode != nullptr ? pBlock->lpGraphicsMode->sCurrent : 0;
    const SHORT pdl = pBlock->lpPDLType != nullptr ? pBlock->lpPDLType->sCurrent : 0;
    return gm == 2 && pdl != 1;
}

BOOL bFormCreateEnabled(HWND, UIPARAMBLOCK* pBlock, WORD, WORD)
{
    if (pBlock == nullptr)
        return TRUE;
    const SHORT gm = pBlock->lpGraphicsMode != nullptr ? pBlock->lpGraphicsMode->sCurrent : 0;
    const SHORT pdl = pBlock->lpPDLType != nullptr ? pBlock->lpPDLType->sCurrent : 0;
    // Disabled for one combination only, mode 2 with PDL value 1. The same mode with any other PDL
    // value is what bPclXlVectorOutput reports as true.
    return (gm == 2 && pdl == 1) ? FALSE : TRUE;
}

namespace {

// Counts all options of item 120, allowed or not, because the position also serves as the row in
// the block's MediaTypeList. Skipping options here would pair a source with another source's media
// type.
int SourcePosition(SHORT sValue)
{
    const SHORT n = OptionCount(120);
    for (SHORT i = 0; i < n; ++i)
        if (OptionValue(120, static_cast<WORD>(i)) == sValue)
            return i;
    return -1;
}

int MediaAt(UIPARAMBLOCK* pBlock, int pos)
{
    // Also absorbs the -1 that SourcePosition returns for a value it does not find.
    if (pos < 0 || pos >= MEDIATYPELIST_ROWS)
        return -1;
    return pBlock->MediaTypeList.aRow[pos].MediaType;
}

}  // namespace

// True when two things hold: an allowed option of 3300 sits at a row whose media type is 2, and
// some allowed option of 2024 other than the current source has a known media type that is not 2.
// With source values 1, 2, 3, media types 2, 0, 0 and current source 1, an allowed row 0 in 3300
// meets the first and an allowed value 2 in 2024 the second.
BOOL bOhpInterleaveEnabled(HWND, UIPARAMBLOCK* pBlock, WORD, WORD)
{
    if (pBlock == nullptr)
        return FALSE;
    const SHORT cur = ItemCurrentValue(120);
    if (SourcePosition(cur) < 0)
        return FALSE;
    BOOL first = FALSE;
    const SHORT nTray = OptionCount(3300);
    for (SHORT i = 0; i < nTray && !first; ++i)
        if (OptionState(3300, static_cast<WORD>(i)) == 1 && MediaAt(pBlock, i) == 2)
            first = TRUE;
    // The options of 2024 are judged as if the control were enabled, so its present state cannot
    // influence the answer. This changes shared state for a moment, and the old value is kept to
    // undo it.
    const DWORD saved = IsControlEnabled(2024);
    SetControlEnabled(2024, 1);
    EvaluateAllOptions(pBlock, 2024);
    BOOL second = FALSE;
    const SHORT n = OptionCount(2024);
    for (SHORT i = 0; i < n && !second; ++i) {
        const SHORT v = OptionValue(2024, static_cast<WORD>(i));
        if (OptionState(2024, static_cast<WORD>(i)) != 1 || v == cur)
            continue;
        const int m = MediaAt(pBlock, SourcePosition(v));
        // A source without a media row gives -1 and must not count as a type other than 2.
        if (m >= 0 && m != 2)
            second = TRUE;
    }
    // The enabled state goes back before the second evaluation, so that the option states are
    // worked out again for the real situation and nothing of the trial remains.
    SetControlEnabled(2024, saved);
    EvaluateAllOptions(pBlock, 2024);
    return first && second;
}

BOOL bCopiesControlsEnabled(HWND, UIPARAMBLOCK* pBlock, WORD, WORD)
{
    // A current source that is no longer among the options of 120 disables the controls outright,
    // before any rule is looked at.
    if (pBlock == nullptr || SourcePosition(ItemCurrentValue(120)) < 0)
        return FALSE;
    GROUPCHECK g{};
    ExpandItemGroup(20, &g);
    // If group 20 expands to no items, the loop does not run and this stays the answer.
    BOOL answer = TRUE;
    const UITABLES* t = engine::Tables();
    for (WORD i = 0; i < g.cItems; ++i) {
        const WORD it = g.awItem[i];
        if (ItemCurrentValue(static_cast<SHORT>(it)) != 1 || (it == 2913 && ItemCurrentValue(3310) != 2)) {
            answer = TRUE;
            continue;
        }
        for (int r = 0; r < t->cPaperRules; ++r)
            if (t->pPaperRules[r].sGroup == 20 && t->pPaperRules[r].sValue == 1) {
                answer = FALSE;
                break;
            }
    }
    return answer;
}

BOOL bIsPageListCommandEnabled(HWND hPage, UIPARAMBLOCK* pBlock, WORD wControl, WORD)
{
    if (pBlock == nullptr || pBlock->InterSheet_Check.sCurrent != 1)
        return FALSE;
    // Controls 251 to 254 act on a list row and need the further tests below; any other control
    // needs only InterSheet_Check to be on.
    if (wControl < 251 || wControl > 254)
        return TRUE;
    if (pBlock->InterSheetListData_PageListNum == 0 || hPage == nullptr)
        return FALSE;
    HWND hList = GetDlgItem(hPage, 249);
    // The list must have the keyboard focus, so a row that is still selected after the focus has
    // moved elsewhere does not enable these controls.
    if (hList == nullptr || GetFocus() != hList)
        return FALSE;
    // Starting from -1 makes the search include the first row; the list view answers -1 when no
    // row is selected.
    return SendMessageW(hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) != -1;
}
