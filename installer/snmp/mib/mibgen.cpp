// mibgen: compiles the readable agent MIB table (agent_mib.txt) into the
// constant entry array of the agent side. Usage: mibgen <table> <output.cpp>
//
// The output holds the entries in identifier order, a node entry for every
// arc between the objects, and the storage of every scalar, counted scalar
// and table. Each entry's identifier follows from the order alone: the
// generator runs the same reconstruction as the walker and stops with an
// error when an entry would not come out as written.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Oid = std::vector<unsigned>;

struct Entry {
    Oid oid;
    int kind = 0;
    int access = 0;
    int position = 31;  // or the index type for an index component
    unsigned value = 0;
    int syntax = 0;
    std::string storage;  // the storage variable, empty for none
    std::string name;
    bool octetString = false;
    int scalarSize = 0;
};

[[noreturn]] void Fail(int line, const std::string& what) {
    std::fprintf(stderr, "mibgen: line %d: %s\n", line, what.c_str());
    std::exit(1);
}

Oid ParseOid(std::string text, int line) {
    Oid oid;
    if (!text.empty() && text[0] == 'P') {
        oid = {1, 3, 6, 1, 4, 1, 32473};
        text = text.substr(1);
        if (!text.empty() && text[0] == '.') text = text.substr(1);
    }
    std::stringstream s(text);
    std::string part;
    while (std::getline(s, part, '.')) {
        if (part.empty()) Fail(line, "empty sub-identifier");
        oid.push_back(static_cast<unsigned>(std::stoul(part)));
    }
    if (oid.size() > 30) Fail(line, "identifier too long");
    return oid;
}

int Access(const std::string& a, int line) {
    if (a == "r") return 1;
    if (a == "rw") return 3;
    Fail(line, "access must be r or rw");
}

std::string Capitalised(const std::string& name) {
    std::string out = name;
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mibgen <table> <output.cpp>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "mibgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Entry> objects;  // every non-node entry
    std::string text;
    int line = 0;
    int scalars = 0, counted = 0;
    Entry* table = nullptr;
    bool tableFixed = true;
    int lastColumn = 0;
    size_t tableEntryIndex = 0;
    std::set<int> tables;
    while (std::getline(in, text)) {
        ++line;
        if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        std::stringstream s(text);
        std::string word;
        if (!(s >> word)) continue;
        if (word == "scalar") {
            std::string oid, acc, name;
            int size = 0, syntax = 0;
            if (!(s >> oid >> acc >> size >> syntax)) Fail(line, "scalar <oid> <access> <size> <syntax>");
            s >> name;
            Entry e;
            e.oid = ParseOid(oid, line);
            e.kind = 0;
            e.access = Access(acc, line);
            e.value = static_cast<unsigned>(size);
            e.syntax = syntax;
            e.octetString = syntax == 4;
            e.scalarSize = size + (syntax == 4 ? 2 : 0);
            e.storage = "g_scalar" + std::to_string(scalars++);
            e.name = name;
            objects.push_back(e);
            table = nullptr;
        } else if (word == "counted") {
            std::string oid, acc, name;
            int syntax = 0;
            if (!(s >> oid >> acc >> syntax)) Fail(line, "counted <oid> <access> <syntax>");
            s >> name;
            Entry e;
            e.oid = ParseOid(oid, line);
            e.kind = 2;
            e.access = Access(acc, line);
            e.syntax = syntax;
            e.storage = "g_counted" + std::to_string(counted++);
            e.name = name;
            objects.push_back(e);
            table = nullptr;
        } else if (word == "table") {
            std::string oid;
            int number = 0, indexes = 0;
            if (!(s >> oid >> number >> indexes)) Fail(line, "table <oid> <number> <indexes>");
            if (number < 0 || number > 60 || !tables.insert(number).second) Fail(line, "bad or repeated table number");
            if (indexes < 1 || indexes > 8) Fail(line, "bad index count");
            Entry t;
            t.oid = ParseOid(oid, line);
            t.kind = 3;
            t.value = static_cast<unsigned>(number);
            t.storage = "g_rows[" + std::to_string(number) + "]";
            objects.push_back(t);
            Entry en;
            en.oid = t.oid;
            en.oid.push_back(1);
            en.kind = 4;
            en.value = 1;
            objects.push_back(en);
            tableEntryIndex = objects.size() - 1;
            for (int i = 0; i < indexes; ++i) {
                Entry ix;
                ix.oid = en.oid;
                ix.kind = 6;
                ix.position = 1;  // type 1: integers, 32 bits each
                ix.value = 1;
                objects.push_back(ix);
            }
            table = &objects[tableEntryIndex];
            tableFixed = true;
            lastColumn = 0;
        } else if (word == "column") {
            if (!table) Fail(line, "column outside a table");
            std::string range, acc, size;
            int syntax = 0;
            if (!(s >> range >> acc >> size >> syntax)) Fail(line, "column <n[-m]> <access> <size|var> <syntax>");
            int first = 0, last = 0;
            if (auto dash = range.find('-'); dash != std::string::npos) {
                first = std::stoi(range.substr(0, dash));
                last = std::stoi(range.substr(dash + 1));
            } else {
                first = last = std::stoi(range);
            }
            if (first <= lastColumn || last < first) Fail(line, "columns out of order");
            lastColumn = last;
            const unsigned bytes = size == "var" ? 0u : static_cast<unsigned>(std::stoul(size));
            if (bytes == 0) tableFixed = false;
            for (int c = first; c <= last; ++c) {
                Entry col;
                col.oid = objects[tableEntryIndex].oid;
                col.oid.push_back(static_cast<unsigned>(c));
                col.kind = 5;
                col.access = Access(acc, line);
                col.value = bytes;
                col.syntax = syntax;
                objects.push_back(col);
            }
            objects[tableEntryIndex].value = tableFixed ? 1 : 0;
            table = &objects[tableEntryIndex];
        } else {
            Fail(line, "unknown line kind " + word);
        }
    }

    // Node entries for every arc above the objects, then the whole list in
    // identifier order (an index component stays right after its entry).
    std::vector<Entry> entries;
    std::set<Oid> nodes;
    std::set<Oid> objectIds;
    for (const Entry& e : objects)
        if (e.kind != 6) objectIds.insert(e.oid);
    Oid previous;
    for (const Entry& e : objects) {
        if (e.kind != 6) {
            if (!previous.empty() && !(previous < e.oid)) Fail(0, "objects out of identifier order");
            previous = e.oid;
        }
        for (size_t n = 1; n < e.oid.size(); ++n) {
            Oid prefix(e.oid.begin(), e.oid.begin() + static_cast<long>(n));
            if (objectIds.count(prefix) || !nodes.insert(prefix).second) continue;
            Entry node;
            node.oid = prefix;
            node.kind = 1;
            entries.push_back(node);
        }
        entries.push_back(e);
    }

    // Give every entry its position so that the walker's reconstruction
    // yields its identifier; a skipped number gets a node entry first.
    std::vector<Entry> out;
    unsigned cur[31];
    for (unsigned& c : cur) c = 1;
    size_t curLen = 0;
    auto apply = [&](const Entry& e) {
        const size_t d = e.oid.size();
        if (d < curLen)
            for (size_t i = d; i < 31; ++i) cur[i] = 1;
        curLen = d;
        if (e.kind == 1) {
            for (size_t i = static_cast<size_t>(e.position); i < 31; ++i) cur[i] = 1;
            cur[e.position] = e.value;
        } else if (e.kind != 6 && e.position != 31) {
            cur[e.position] += 1;
        }
    };
    for (Entry e : entries) {
        const size_t d = e.oid.size();
        if (e.kind == 6) {
            out.push_back(e);
            apply(e);
            continue;
        }
        // What the reconstruction has before this entry, at its depth.
        unsigned probe[31];
        for (int i = 0; i < 31; ++i) probe[i] = cur[i];
        if (d < curLen)
            for (size_t i = d; i < 31; ++i) probe[i] = 1;
        const unsigned want = e.oid[d - 1];
        if (e.kind == 1) {
            e.position = static_cast<int>(d - 1);
            e.value = want;
        } else if (probe[d - 1] == want) {
            e.position = 31;
        } else if (probe[d - 1] + 1 == want) {
            e.position = static_cast<int>(d - 1);
        } else {
            Entry skip;
            skip.oid = e.oid;
            skip.oid[d - 1] = want - 1;
            skip.kind = 1;
            skip.position = static_cast<int>(d - 1);
            skip.value = want - 1;
            out.push_back(skip);
            apply(skip);
            e.position = static_cast<int>(d - 1);
        }
        out.push_back(e);
        apply(e);
        for (size_t i = 0; i < d; ++i)
            if (cur[i] != e.oid[i]) Fail(0, "reconstruction mismatch");
    }

    std::ofstream o(argv[2]);
    o << "// Written by mibgen from agent_mib.txt; do not edit.\n";
    o << "#include \"osnmp_mib_internal.h\"\n\nnamespace {\n";
    for (const Entry& e : out)
        if (e.kind == 0) o << "BYTE " << e.storage << "[" << e.scalarSize << "];\n";
    for (int i = 0; i < counted; ++i) o << "BYTE* g_counted" << i << ";\n";
    o << "OSNMPMIBROW* g_rows[OSNMP_MIB_TABLES];\n}  // namespace\n\n";
    o << "const OSNMPMIBENTRY g_osnmpMibEntries[] = {\n";
    std::map<std::string, size_t> named;
    int tableEntry[61];
    for (int& t : tableEntry) t = -1;
    for (size_t i = 0; i < out.size(); ++i) {
        const Entry& e = out[i];
        const unsigned depthPos = static_cast<unsigned>(e.oid.size()) | (static_cast<unsigned>(e.position) << 5);
        o << "    {" << e.kind << ", " << e.access << ", " << depthPos << ", " << e.value << ", ";
        if (e.storage.empty())
            o << "nullptr";
        else
            o << "&" << e.storage << (e.kind == 0 ? "[0]" : "");
        o << ", " << e.syntax << "},  //";
        for (unsigned id : e.oid) o << " " << id;
        o << "\n";
        if (!e.name.empty()) named[e.name] = i;
        if (e.kind == 3) tableEntry[e.value] = static_cast<int>(i);
    }
    o << "};\nconst int g_osnmpMibEntryCount = " << out.size() << ";\n";
    for (const char* name : {"sysDescr", "sysObjectID", "sysUpTime", "sysContact", "sysName", "sysLocation",
                             "sysServices", "privateState"}) {
        auto it = named.find(name);
        if (it == named.end()) Fail(0, std::string("missing object ") + name);
        o << "const int g_osnmpMib" << Capitalised(name) << " = " << it->second << ";\n";
    }
    o << "const int g_osnmpMibTableEntry[OSNMP_MIB_TABLES] = {";
    for (int i = 0; i < 61; ++i) o << (i ? ", " : "") << tableEntry[i];
    o << "};\n";
    std::fprintf(stderr, "mibgen: %zu entries\n", out.size());
    return o ? 0 : 1;
}
