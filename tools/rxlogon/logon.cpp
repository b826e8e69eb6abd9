// The logon: the restart request cleared, the run-once commands run.
#include "logon.h"

#include <algorithm>
#include <filesystem>

#include "pendingupdate.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "workdirs.h"

namespace {

constexpr char16_t kRunOnce[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

bool LessNoCase(const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
        return std::towlower(x) < std::towlower(y);
    });
}

// The system's text of an error, with its code: "There is not enough space
// on the disk (112)".
std::string ErrorText(LONG error) {
    WCHAR text[512] = {};
    std::string out;
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error), 0,
                       text, 512, nullptr)) {
        out = rx::ToUtf8(text);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
            out.pop_back();
    } else {
        out = "error";
    }
    return out + " (" + std::to_string(error) + ")";
}

// The command of a value; false when it is no command (another type) or
// cannot be read, with why.
bool ReadCommand(HKEY key, const std::u16string& name, std::u16string& command, std::string& problem) {
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) return false;
    std::u16string value(size / sizeof(WCHAR) + 1, u'\0');
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc != ERROR_SUCCESS) {
        problem = "the command cannot be read: " + ErrorText(rc);
        return false;
    }
    value.resize(rx::WLen(value.c_str()));
    command = value;
    return true;
}

}  // namespace

std::vector<LogonRun> RunLogon(std::string* failure) {
    if (failure) failure->clear();
    std::error_code ec;
    std::filesystem::remove(rx::StatePath("shutdown.log"), ec);
    // The spooler service runs before anyone logs on.
    SpoolerRuns(0);
    // The work folders of killed or stopped updates go, but for a staging
    // whose continuation is among the commands still to run.
    SweepTempWorkDirs();
    SweepStaleCommandRecord();
    // An update whose entry went with a damaged registry runs as well.
    std::vector<std::u16string> restored;
    for (const PendingUpdate& p : RegisterLostContinuations()) restored.push_back(p.command);
    std::vector<LogonRun> runs;
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_READ | KEY_SET_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND) return runs;
    if (opened != ERROR_SUCCESS) {
        if (failure) *failure = "the run-once commands cannot be read: " + ErrorText(opened);
        return runs;
    }
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[16384];
        DWORD len = 16384;
        const LONG rc = RegEnumValueW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) {
            if (failure) *failure = "the run-once commands cannot be read: " + ErrorText(rc);
            RegCloseKey(key);
            return {};
        }
        names.emplace_back(name, len);
    }
    std::sort(names.begin(), names.end(), LessNoCase);
    for (const std::u16string& name : names) {
        LogonRun run;
        run.name = name;
        if (!ReadCommand(key, name, run.command, run.problem)) {
            if (!run.problem.empty()) {
                run.kept = true;
                runs.push_back(run);
            }
            continue;
        }
        run.restored = std::find(restored.begin(), restored.end(), run.command) != restored.end();
        run.update = ContinuedUpdateFolder(run.command);
        const bool untilDone = !name.empty() && name[0] == u'!';
        if (!untilDone) {
            // Gone before it starts: a command that fails or restarts the
            // machine does not run again at the next logon. One that cannot
            // be deleted is not run, or it would run at every logon.
            if (const LONG rc = RegDeleteValueW(key, name.c_str()); rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
                run.kept = true;
                run.problem = "the value cannot be deleted, so its command was not run: " + ErrorText(rc);
                runs.push_back(run);
                continue;
            }
        }
        // Setup's staging whose program files went or were cut (its
        // Parvex.exe, Setup.exe, Setup.ini): they are taken again, as the
        // staging's note gives them, from the media Setup ran from, else
        // from the installed Setup's folder when it holds the very file,
        // else (Setup.ini) from the note's own copy, before its continuation
        // runs; without them it cannot start or load its settings, and
        // would fail the same at every logon. The uninstaller program that
        // starts the staged Setup, when it went and no whole copy of it is
        // left, is not needed: the staged Setup is started itself, as that
        // program would start it.
        std::u16string line = run.command;
        if (untilDone && !run.update.empty() && !IsCommandUpdate(run.command) &&
            ContinuesUnfinishedUpdate(run.command)) {
            run.notes = RestoreStagedPrograms(run.update);
            // Its staged Setup gone or cut with no whole copy left: started,
            // it would fail at every logon. It is not started; the entry
            // stays for the media put back, and the ways on are said.
            if (!LostStagedSetup(run.command).empty()) {
                run.kept = true;
                run.problem = "the driver update it continues did not go on: " + HowToGoOnWith(run.command);
                runs.push_back(run);
                continue;
            }
            line = StartableContinuation(run.command);
            if (line != run.command) {
                const std::vector<std::u16string> words = rx::SplitCommandLine(run.command);
                const std::u16string without = words.empty() ? run.command : words[0];
                run.notes.push_back("the continuation goes on without " + rx::ToUtf8(without) +
                                    ", which only starts the staged Setup: " + rx::ToUtf8(line) +
                                    " was started itself");
            }
        }
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        const DWORD startError = started ? 0 : GetLastError();
        if (started) {
            RxWaitKernelObject(pi.hProcess, INFINITE);
            DWORD code = 0;
            GetExitCodeProcess(pi.hProcess, &code);
            run.exitCode = static_cast<long>(code);
            CloseHandle(pi.hProcess);
            if (pi.hThread) CloseHandle(pi.hThread);
        } else if (untilDone && startError == ERROR_FILE_NOT_FOUND && ContinuesUnfinishedUpdate(run.command)) {
            // Its program is missing from a staging that still holds the
            // update's record: the update is not done, and the value stays
            // (without it the staging would be swept with the printers'
            // record and settings).
            run.kept = true;
            run.problem = "its program is missing, and the driver update it continues is not done (its record " +
                          rx::ToUtf8(run.update) + "\\Restart.dat is still there); the command stays";
            runs.push_back(run);
            continue;
        } else if (untilDone && startError == ERROR_FILE_NOT_FOUND) {
            // Its program is gone (an update that finished took its staging
            // with it, but the disk left no room to delete the value): it
            // could never run again, so the value goes.
            const LONG rc = RegDeleteValueW(key, name.c_str());
            run.gone = rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
            run.kept = !run.gone;
            if (run.kept) run.problem = "the value cannot be deleted: " + ErrorText(rc);
            runs.push_back(run);
            continue;
        }
        if (untilDone) {
            // Deleted once its command has run and ended with 0; the
            // command may have removed it already, or written another in
            // its place, which stays.
            run.kept = true;
            std::u16string now;
            // Ended with 0 but left the record of its update: it did not do
            // the update (its start-up ended before the walk), so the value
            // stays and the logon fails.
            if (run.exitCode == 0 && ContinuesUnfinishedUpdate(run.command)) {
                run.unfinished = true;
            } else if (run.exitCode == 0 && ReadCommand(key, name, now, run.problem) && now == run.command) {
                const LONG rc = RegDeleteValueW(key, name.c_str());
                run.kept = rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND;
                if (run.kept) run.problem = "the value cannot be deleted: " + ErrorText(rc);
            } else if (run.exitCode == 0 && run.problem.empty() && now.empty()) {
                run.kept = false;  // the command removed it itself
            } else if (run.exitCode != 0 && !run.update.empty() && ReadCommand(key, name, now, run.problem)) {
                // Stopped (killed, say) after its work: the update is done
                // (its record is gone), so nothing is left to run again.
                if (now == run.command && ContinuesFinishedUpdate(run.command)) {
                    const LONG rc = RegDeleteValueW(key, name.c_str());
                    run.finished = rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
                    run.kept = !run.finished;
                    if (run.kept) run.problem = "the value cannot be deleted: " + ErrorText(rc);
                }
            } else if (run.exitCode != 0 && !run.update.empty() && run.problem.empty()) {
                // The value is gone: the command removed it itself, as it
                // does once its update is done, before it was stopped.
                run.kept = false;
                run.finished = ContinuesFinishedUpdate(run.command);
            }
        }
        runs.push_back(run);
    }
    RegCloseKey(key);
    // A continuation stopped after its update was done (its record gone)
    // may have been cut short as it removed its staging, or before it
    // removed a work folder of its own: what is left of them goes now, as
    // a clean run leaves none. A staging that still holds its record is an
    // update not done, and stays.
    if (std::any_of(runs.begin(), runs.end(), [](const LogonRun& r) { return r.finished || r.gone; }))
        SweepFinishedWorkDirs();
    return runs;
}
