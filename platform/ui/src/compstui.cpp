// The common property-sheet interface: CommonPropertySheetUIW, the host
// function the callbacks receive, and the callback reasons.
#include <algorithm>
#include <map>

#include "rx/compstui.h"
#include "rx/winspool.h"

#include "internal.h"

namespace rx::ui::detail {

namespace {

// A node is a group (a callback with its PROPSHEETUI_INFO) or a page.
struct CpsNode {
    // Handles come from CpsStore::next and key the node in the store. Callbacks see the same value
    // as hComPropSheet, so ComPropSheet can find its way back to the node.
    UINT_PTR handle = 0;
    // Zero marks the top group, which is where the walks towards the parent end.
    UINT_PTR parent = 0;
    bool group = false;
    PFNPROPSHEETUI pfn = nullptr;
    // The same record goes to the group's callback for each reason, so what the callback stores in
    // it, such as Result, is still there at the next call.
    PROPSHEETUI_INFO info{};
    // Owned by the node until CollectPages hands it to the sheet and sets it to null.
    HPROPSHEETPAGE page = nullptr;
    std::vector<UINT_PTR> children;  // in the order they were added
};

// The mutex guards the map and the counter. Nodes sit behind unique_ptr, so a raw node pointer
// survives insertions into the map and dies only when Forget erases that node.
struct CpsStore {
    std::mutex mu;
    std::map<UINT_PTR, std::unique_ptr<CpsNode>> nodes;
    // The counter only rises, so the handle of a forgotten node is not given to a later one and a
    // stale handle finds nothing.
    UINT_PTR next = 0x4350000;
};
CpsStore& Store() {
    static CpsStore s;
    return s;
}

// The lock covers the lookup alone. Code that runs a callback looks the node up again afterwards
// instead of trusting the earlier pointer.
CpsNode* Node(UINT_PTR h) {
    CpsStore& s = Store();
    std::lock_guard lock(s.mu);
    auto it = s.nodes.find(h);
    return it == s.nodes.end() ? nullptr : it->second.get();
}

CpsNode* NewNode(UINT_PTR parent, bool group) {
    CpsStore& s = Store();
    std::lock_guard lock(s.mu);
    auto n = std::make_unique<CpsNode>();
    n->handle = s.next;
    // The first node gets 0x4350000, the second 0x4350004.
    s.next += 4;
    n->parent = parent;
    n->group = group;
    CpsNode* raw = n.get();
    s.nodes[raw->handle] = std::move(n);
    // The link to the parent is made under the same hold of the lock as the insertion. A parent of
    // 0 leaves the node as the top of its own tree.
    if (parent) {
        auto it = s.nodes.find(parent);
        if (it != s.nodes.end()) it->second->children.push_back(raw->handle);
    }
    return raw;
}

// Children of the node are not touched, so DestroyTree removes them before it calls this for their
// parent.
void Forget(UINT_PTR h) {
    CpsStore& s = Store();
    std::lock_guard lock(s.mu);
    auto it = s.nodes.find(h);
    if (it == s.nodes.end()) return;
    UINT_PTR parent = it->second->parent;
    s.nodes.erase(it);
    auto p = s.nodes.find(parent);
    if (p != s.nodes.end()) {
        auto& kids = p->second->children;
        kids.erase(std::remove(kids.begin(), kids.end(), h), kids.end());
    }
}

int CountPages(UINT_PTR h) {
    CpsNode* n = Node(h);
    if (!n) return 0;
    // A page node counts as one even after the sheet has taken its page handle.
    if (!n->group) return 1;
    int c = 0;
    for (UINT_PTR k : std::vector<UINT_PTR>(n->children)) c += CountPages(k);
    return c;
}

// Walks depth first in the order of adding, which gives the order of the pages in the sheet.
void CollectPages(UINT_PTR h, std::vector<HPROPSHEETPAGE>& out) {
    CpsNode* n = Node(h);
    if (!n) return;
    if (!n->group) {
        if (n->page) out.push_back(n->page);
        n->page = nullptr;  // the sheet takes it
        return;
    }
    for (UINT_PTR k : std::vector<UINT_PTR>(n->children)) CollectPages(k, out);
}

// DESTROY for every group below and at h, children first; pages the sheet
// never took are destroyed; the nodes are forgotten.
void DestroyTree(UINT_PTR h, LPARAM ok) {
    CpsNode* n = Node(h);
    if (!n) return;
    // The loop runs over a copy because each call below ends in Forget, which erases the child
    // from this very list.
    for (UINT_PTR k : std::vector<UINT_PTR>(n->children)) DestroyTree(k, ok);
    // The DESTROY callbacks of the children have run by now, so the node is looked up afresh.
    n = Node(h);
    if (!n) return;
    if (n->group && n->pfn) {
        n->info.Reason = PROPSHEETUI_REASON_DESTROY;
        n->pfn(&n->info, ok);
    } else if (!n->group && n->page) {
        DestroyPropertySheetPage(n->page);
    }
    Forget(h);
}

LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

// Returns the handle even when the callback refuses. The caller must look at result and call
// DestroyTree for a group it does not keep.
UINT_PTR AddGroup(UINT_PTR parent, PFNPROPSHEETUI pfn, LPARAM lParamInit, LONG& result) {
    CpsNode* n = NewNode(parent, true);
    n->pfn = pfn;
    n->info.cbSize = sizeof(PROPSHEETUI_INFO);
    n->info.Version = PROPSHEETUI_INFO_VERSION;
    n->info.Reason = PROPSHEETUI_REASON_INIT;
    n->info.hComPropSheet = reinterpret_cast<HANDLE>(n->handle);
    n->info.pfnComPropSheet = ComPropSheet;
    n->info.lParamInit = lParamInit;
    UINT_PTR h = n->handle;
    // The node is already in the store and its info filled in, because the callback adds its pages
    // and subgroups through hComPropSheet during this call.
    result = pfn(&n->info, lParamInit);
    return h;
}

// On failure the page still belongs to the caller; on success the new node owns it.
LONG_PTR AddPage(CpsNode& group, HPROPSHEETPAGE page) {
    if (!page || !IsPropertySheetPage(page)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Win32 property sheets hold at most 100 pages.
    UINT_PTR root = group.handle;
    // The limit holds for the whole sheet, so the count starts at the topmost group: with 60 pages
    // in one subgroup and 40 in another, a further page is refused in either.
    for (CpsNode* r = &group; r && r->parent; r = Node(r->parent)) root = r->parent;
    if (CountPages(root) >= 100) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    CpsStore& s = Store();
    {
        // The search covers the nodes of all open sheets, not just this one. The lock has to be
        // released before NewNode, which takes the same mutex.
        std::lock_guard lock(s.mu);
        for (auto& [h, n] : s.nodes)
            if (!n->group && n->page == page) {
                SetLastError(ERROR_INVALID_PARAMETER);  // added twice
                return 0;
            }
    }
    CpsNode* n = NewNode(group.handle, false);
    n->page = page;
    return static_cast<LONG_PTR>(n->handle);
}

LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    CpsNode* group = Node(reinterpret_cast<UINT_PTR>(hComPropSheet));
    if (!group || !group->group) {
        SetLastError(ERROR_INVALID_HANDLE);
        // Zero would be a valid answer for CPSFUNC_SET_RESULT, meaning that no callback was
        // called, so its failure is -1.
        return function == CPSFUNC_SET_RESULT ? -1 : 0;
    }
    switch (function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: return AddPage(*group, reinterpret_cast<HPROPSHEETPAGE>(lParam1));
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
        HPROPSHEETPAGE page = CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1));
        if (!page) return 0;
        LONG_PTR h = AddPage(*group, page);
        // This page was created here and nobody else has its handle, so a refused one is
        // destroyed. With CPSFUNC_ADD_HPROPSHEETPAGE a refused page stays with the caller.
        if (!h) DestroyPropertySheetPage(page);
        return h;
    }
    case CPSFUNC_ADD_PFNPROPSHEETUIW: {
        auto pfn = reinterpret_cast<PFNPROPSHEETUI>(lParam1);
        if (!pfn) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        LONG r = 0;
        UINT_PTR h = AddGroup(group->handle, pfn, lParam2, r);
        // A callback that answers 0 or less still gets DESTROY, and the pages it added during INIT
        // go with its group.
        if (r <= 0) {
            DestroyTree(h, FALSE);
            return 0;
        }
        return static_cast<LONG_PTR>(h);
    }
    case CPSFUNC_GET_PAGECOUNT: return CountPages(group->handle);
    case CPSFUNC_SET_RESULT: {
        // Without a page or group handle the result is set for the calling group itself.
        UINT_PTR target = lParam1 ? static_cast<UINT_PTR>(lParam1) : group->handle;
        CpsNode* n = Node(target);
        if (!n) return -1;
        // The callbacks from the page's own group up to the top one, with one
        // record that each may change for its parent; a callback answering
        // less than 1 stops the walk.
        UINT_PTR g = n->group ? n->handle : n->parent;
        LONG_PTR called = 0;
        SETRESULT_INFO sri{};
        sri.cbSize = sizeof(sri);
        sri.hSetResult = reinterpret_cast<HANDLE>(target);
        sri.Result = static_cast<LRESULT>(lParam2);
        for (int guard = 0; g && guard < 1000; ++guard) {
            CpsNode* gn = Node(g);
            if (!gn) break;
            LONG r = 1;
            if (gn->pfn) {
                gn->info.Reason = PROPSHEETUI_REASON_SET_RESULT;
                r = gn->pfn(&gn->info, reinterpret_cast<LPARAM>(&sri));
                ++called;
            }
            gn = Node(g);
            if (r < 1 || !gn) break;
            g = gn->parent;
        }
        // For a page in a subgroup of the top group this is 2 when the subgroup's callback answers
        // at least 1, and 1 when it stops the walk.
        return called;
    }
    default: SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return -1;
    }
}

}  // namespace

}  // namespace rx::ui::detail

using namespace rx::ui::detail;
using namespace rx::ui;

// Runs the top callback's INIT, asks it for the header, gathers the pages, runs the sheet and then
// tears the tree down. Each way out after AddGroup goes through finish, so DESTROY is sent in all
// of them.
LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult) {
    if (!pfnPropSheetUI || (hWndOwner && !IsWindow(hWndOwner))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERR_CPSUI_GETLASTERROR;
    }
    LONG r = 0;
    UINT_PTR top = AddGroup(0, pfnPropSheetUI, lParam, r);
    auto finish = [&](LPARAM ok) {
        CpsNode* n = Node(top);
        // Result is read before DestroyTree, which erases the node that holds it.
        ULONG_PTR result = n ? n->info.Result : 0;
        DestroyTree(top, ok);
        if (pResult) *pResult = static_cast<DWORD>(result);
    };
    if (r <= 0) {
        finish(FALSE);
        return CPSUI_CANCEL;
    }
    CpsNode* n = Node(top);
    std::u16string title;
    bool noApply = false;
    if (n) {
        PROPSHEETUI_INFO_HEADER hdr{};
        hdr.cbSize = sizeof(hdr);
        hdr.hWndParent = hWndOwner;
        n->info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
        // When the callback does not answer the header request, the title stays empty and the
        // Apply button is not suppressed.
        if (n->pfn(&n->info, reinterpret_cast<LPARAM>(&hdr)) > 0) {
            if (hdr.pTitle) title = FromW(hdr.pTitle);
            if (hdr.Flags & PSUIHDRF_PROPTITLE) title += u" のプロパティ";
            noApply = (hdr.Flags & PSUIHDRF_NOAPPLYNOW) != 0;
        }
    }
    SheetArgs args;
    args.owner = hWndOwner;
    args.caption = title;
    args.noApply = noApply;
    // From here the pages belong to args, and DestroyTree no longer destroys them.
    CollectPages(top, args.pages);
    if (args.pages.empty()) {
        finish(FALSE);
        // Set after finish, since the DESTROY callbacks may change the last error.
        SetLastError(ERROR_INVALID_DATA);
        return ERR_CPSUI_NO_PROPSHEETPAGE;
    }
    SheetOutcome o = RunPropertySheet(std::move(args));
    finish(o.ok ? TRUE : FALSE);
    if (o.failed) return ERR_CPSUI_GETLASTERROR;
    // A needed reboot outranks a restart of Windows, and both outrank the plain OK or cancel
    // answer.
    if (o.reboot) return CPSUI_REBOOTSYSTEM;
    if (o.restart) return CPSUI_RESTARTWINDOWS;
    // Closed without OK and without an Apply that went through: cancelled.
    return o.ok || o.applied ? CPSUI_OK : CPSUI_CANCEL;
}

namespace {

// The dialog layer offers its host to the spooler's DocumentPropertiesW
// when it loads.
LONG SpoolerSheetHost(HWND hWndOwner, void* pfnSheets, LPARAM lParam, LPDWORD pResult) {
    return CommonPropertySheetUIW(hWndOwner, reinterpret_cast<PFNPROPSHEETUI>(pfnSheets), lParam, pResult);
}

// The initializer registers the host as a side effect when the module's static objects are set up;
// the comma expression only supplies the value true.
const bool g_hostRegistered = (RxSetPropertySheetHost(SpoolerSheetHost), true);

}  // namespace
