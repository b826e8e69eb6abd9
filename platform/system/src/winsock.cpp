// WS2_32.DLL and WSOCK32.DLL: the start and end of Windows Sockets; the
// socket calls themselves (getaddrinfo, freeaddrinfo, socket, ...) are the C
// library's, found through the libraries this object needs.
#include "rx/winsock2.h"
#include "windowsname.h"

int WinsockStartup(WORD version, LPWSADATA data) RX_WINDOWS_NAME(WSAStartup);
int WinsockStartup(WORD version, LPWSADATA data) { return WSAStartup(version, data); }

int WinsockCleanup() RX_WINDOWS_NAME(WSACleanup);
int WinsockCleanup() { return WSACleanup(); }

int WinsockGetLastError() RX_WINDOWS_NAME(WSAGetLastError);
int WinsockGetLastError() { return WSAGetLastError(); }
