/*
 * Records the registered messages a test window receives, under a lock because tests read them
 * too, and unpacks text lists.
 */
#include "testmessages.h"

#include <cstdlib>
#include <cstring>

namespace drvtest {

std::mutex g_mu;
std::vector<std::pair<UINT, int>> g_messages;

LRESULT CALLBACK Progress(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Registered window messages start at 0xC000.
    if (msg >= 0xC000) {
        std::lock_guard lock(g_mu);
        g_messages.emplace_back(msg, static_cast<int>(wp));
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

std::vector<std::string> Texts(char* list) {
    std::vector<std::string> out;
    // A null list gives an empty vector.
    for (const char* p = list; p && *p; p += std::strlen(p) + 1) out.emplace_back(p);
    std::free(list);
    return out;
}

}  // namespace drvtest
