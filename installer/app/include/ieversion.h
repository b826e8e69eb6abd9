// The start-up checks of the system's service pack and browser, which the
// main dialog and the setup menu's newest-driver button ask.
#pragma once

int IsNT4SP6OrLater();
// 5: Internet Explorer 5 or later; any other level: 4.71 or later.
int IsIEVersionAtLeast(int level);
// 0 only on NT 4.0 without Internet Explorer 5.
int HasIE5OrNotNT4();
