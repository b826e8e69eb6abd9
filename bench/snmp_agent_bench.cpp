// A GetNext walk of one column of the agent MIB, request by request as a
// manager would walk it, over tables of 1,000 and 10,000 rows.
#include <benchmark/benchmark.h>

#include <cstring>

#include "osnmp.h"

namespace {

// Fills one MIB column with numbered rows and times stepping through it, each request starting
// from the name the last one returned.
const char* kColumn = "1.3.6.1.4.1.32473.1.1.2.1.5.7.1.1.1.2";  // the address table, column 2

// Releasing the MIB first keeps rows of an earlier, larger run out of this table.
void Fill(int rows) {
    OSnmpMibRelease();
    SNMPVARBIND value{};
    value.type = SNMP_TYPE_INTEGER;
    SNMPOID name;
    OSnmpOidFromText(&name, kColumn);
    // One more identifier holds the row number: row 7 is the column's name followed by .7.
    name.count = static_cast<USHORT>(name.count + 1);
    for (int r = 1; r <= rows; ++r) {
        name.ids[name.count - 1] = static_cast<DWORD>(r);
        std::memcpy(value.value, &r, 4);
        OSnmpMibWrite(&name, &value);
    }
}

void ColumnWalk(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Fill(rows);
    SNMPOID column;
    OSnmpOidFromText(&column, kColumn);
    for (auto _ : state) {
        SNMPVARBIND probe{};
        // The bare column name sorts before all its rows, so the first step lands on row 1.
        probe.name = column;
        int seen = 0;
        for (;;) {
            SNMPVARBINDLIST one{};
            one.count = 1;
            one.list[0] = &probe;
            SNMPVARBINDLIST found{};
            if (OSnmpResolveVarbinds(&found, &one, 1) != 0) break;
            // The name is copied out before the answer that holds it is freed.
            const SNMPOID next = found.list[0]->name;
            OSnmpFreeVarbinds(&found);
            // A name of another length or prefix lies outside the column and ends the walk.
            if (next.count != column.count + 1 || std::memcmp(next.ids, column.ids, column.count * sizeof(DWORD)))
                break;
            probe.name = next;
            ++seen;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * rows);
    OSnmpMibRelease();
}
BENCHMARK(ColumnWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
