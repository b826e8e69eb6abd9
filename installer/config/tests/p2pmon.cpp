// A stand-in peer-to-peer port monitor library for the version compare: it
// only carries the version resource its build gives it.
extern "C" __attribute__((visibility("default"))) int InitializePrintMonitor2() { return 0; }
