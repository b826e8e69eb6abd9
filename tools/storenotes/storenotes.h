// What rxprint and rxinstall say about a store of the state root (the
// registry, the spooler's store) that was found damaged, moved aside and
// replaced by an empty one: which store, where its damaged copy is, what
// was lost with it and what brings it back. The platform notes each
// replacement beside its store (rx/sqlitedb.h) until an installation runs
// again, so that later runs can say why a printer, a port or a driver is
// gone.
#pragma once

#include <string>
#include <vector>

namespace rxtools {

// One paragraph for each store this process found damaged and replaced.
std::vector<std::string> ReplacedThisRun();

// One paragraph for each store replaced before this run and not set up
// again since (no installation ran after it): what a failing run may miss.
std::vector<std::string> ReplacedEarlier();

// Whether the spooler's store or the registry was replaced and not set up
// again since.
bool SpoolerStoreReplaced();
bool RegistryReplaced();

// After an installation: what was lost is made again, the notes go.
void ForgetReplacedStores();

// The run met something that went with a store replaced earlier (a setting
// refused for an installed option the registry held, a secret refused for
// want of the cipher's settings): the stores replaced earlier are said at
// its end, whatever its exit code.
void MetLoss();

// What a refused setting rested on, as the run says it after the refusal
// when it may have gone with the registry (empty otherwise, or when the
// registry was not replaced): the printer's installed options, the person's
// lists. Marks the run as one that met a loss.
std::string LostInstalledOptions();
std::string LostUserLists();

// Says the paragraphs on standard error, each after "program: ", at the
// end of a run: the stores this run replaced, every time; those replaced
// earlier when the run failed (exit code 1) or met a loss (MetLoss). Made
// first thing in main(), which returns Exit(its code).
class StoreReport {
public:
    explicit StoreReport(const char* program) : program_(program) {}
    StoreReport(const StoreReport&) = delete;
    StoreReport& operator=(const StoreReport&) = delete;
    ~StoreReport();
    int Exit(int code) {
        code_ = code;
        return code;
    }

private:
    const char* program_;
    int code_ = 0;
};

}  // namespace rxtools
