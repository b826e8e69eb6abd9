// What the driver manager's workers tell a test's window: the registered
// messages it receives, in order, and the text lists the manager hands out.
#pragma once
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "rx/winuser.h"

namespace drvtest {

extern std::mutex g_mu;
// (message, wParam) of each registered message the window received.
extern std::vector<std::pair<UINT, int>> g_messages;

// The window procedure that records them.
LRESULT CALLBACK Progress(HWND h, UINT msg, WPARAM wp, LPARAM lp);

// Splits a list of texts, each ended by a zero, the list by an empty text;
// frees the list.
std::vector<std::string> Texts(char* list);

}  // namespace drvtest
