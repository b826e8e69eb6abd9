// The version page (template 1000): logo, model family, version text and
// two rights notices.
#pragma once

#include "pages/pagepattern.h"

namespace rxpi {

constexpr DWORD kVersionHelpContext = 2011;

struct VERSIONPAGECTX {
    PAGECONTEXT page;
};

INT_PTR CALLBACK VersionPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam);
// "Version : " "02.57" ".00.00", each part only while the text stays below
// 64 characters.
void vBuildVersionText(LPWSTR pszOut, int cch);
void vDrawVersionLogo(HWND hPage, const DRAWITEMSTRUCT* pdis);
rx::ui::DialogTemplate VersionTemplate();

}  // namespace rxpi
