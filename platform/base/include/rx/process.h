// Processes, threads, the command line and the current directory.
//
// A process is started from its Windows command line: the program is found
// by its Windows path (rx::MapPath; a ".exe" file there is an ELF program),
// it inherits the environment and, unless told otherwise, the current
// directory, and it reads its exact command line back with GetCommandLineW
// (the variable RX_CMDLINE carries it). Process and thread handles are
// kernel objects: WaitForSingleObject (rx/ipc.h) waits on them and
// CloseHandle closes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rx/winbase.h"

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 0x00000102u
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif
#define STILL_ACTIVE 259
#define CREATE_SUSPENDED 0x00000004

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved, lpDesktop, lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow, cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved, lpDesktop, lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow, cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
static_assert(sizeof(STARTUPINFOW) == 104 && sizeof(STARTUPINFOA) == 104);
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// The command line this process was started with (Windows form). Without
// one from CreateProcessW, the program's Windows path and its arguments,
// each quoted when it holds a blank.
RXAPI LPWSTR GetCommandLineW();
RXAPI LPSTR GetCommandLineA();
// Tests: the command line and the program path (GetModuleFileNameW(NULL))
// that the running process answers from now on; null returns to its own.
RXAPI void RxSetCommandLineW(LPCWSTR commandLine);
RXAPI void RxSetProgramPathW(LPCWSTR windowsPath);

RXAPI BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                          LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                          LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, STARTUPINFOW* lpStartupInfo,
                          PROCESS_INFORMATION* lpProcessInformation);
RXAPI BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                          LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                          LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, STARTUPINFOA* lpStartupInfo,
                          PROCESS_INFORMATION* lpProcessInformation);
RXAPI BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// Kills a running process; its exit code is then uExitCode. TRUE as well for
// a process that has ended already (its own exit code stays).
RXAPI BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
RXAPI HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                          LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                          LPDWORD lpThreadId);
RXAPI DWORD ResumeThread(HANDLE hThread);
RXAPI BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// The wait of WaitForSingleObject for process and thread handles; WAIT_FAILED
// for any other handle.
RXAPI DWORD RxWaitKernelObject(HANDLE h, DWORD dwMilliseconds);

// The current directory in Windows form; "\" is the root of the current
// drive, a relative path is taken from the current directory.
RXAPI DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
RXAPI BOOL SetCurrentDirectoryW(LPCWSTR lpPathName);
RXAPI BOOL PathFileExistsW(LPCWSTR pszPath);
// The long path itself, as on a volume without short names.
RXAPI DWORD GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer);

namespace rx {
// A command line split as CommandLineToArgvW splits it: the program name
// up to the closing quote or the first blank, then arguments with the
// backslash and quote rules.
RXAPI std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);
// One argument quoted so that SplitCommandLine gives it back.
RXAPI std::u16string QuoteArgument(std::u16string_view argument);
// One word of a command as this system's shell takes it whole, for the ways
// on that messages name: as it stands when it holds nothing the shell reads
// otherwise, else in single quotes (each ' in it closed, escaped and opened
// again). A Windows path's backslashes left bare would be taken away.
RXAPI std::string ShellWord(std::string_view word);
// One of this system's programs (rxinstall, rxprint) as a person runs it
// here, for the ways on that messages name: by the path of the one beside
// the running command (build/<kind>/bin), or beside the platform's
// libraries it runs on (Setup from a media folder anywhere), as a shell
// word; by its name otherwise.
RXAPI std::string ProgramAsTyped(std::string_view program);
// A Windows path made absolute against the current directory.
RXAPI std::u16string FullWindowsPath(std::u16string_view path);

// This process as a text another process can test for life: "<pid>.<start
// time>" (clock ticks after boot, so that a process id given out again later
// is not taken for this process).
RXAPI std::string ProcessMark();
// Whether the process a mark names still runs (a mark that names none, or
// is no mark, is of a process that ended).
RXAPI bool ProcessMarkAlive(std::string_view mark);

// Temporary files written beside the file they become are named with this
// prefix, ".rxtmp-<mark>-", so that the files a killed process left can be
// told from those of a process still writing.
RXAPI std::string OwnedTempPrefix();
// Removes the files of a folder (Linux path) whose names begin ".rxtmp-" and
// whose writer has ended; the number removed. The folder is noted as one
// this process writes its own temporary files into (each writer clears a
// folder so before it writes there).
RXAPI int RemoveAbandonedTemporaries(const std::string& folder);
// Removes this process's own temporary files from every folder noted by
// RemoveAbandonedTemporaries: for a run told to stop, which leaves no
// half-written file behind. The number removed.
RXAPI int RemoveOwnTemporaries();
}  // namespace rx
