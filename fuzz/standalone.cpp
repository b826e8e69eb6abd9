// Runs a fuzz target without libFuzzer: every file of the corpus folders
// given on the command line, then a fixed number of random inputs and
// mutations of the corpus, from a fixed seed so that a failure repeats.
// RX_FUZZ_RUNS sets the number of generated inputs (default 20000). Most
// random inputs are short; every eighth is up to 4.5 KiB and every 64th up
// to 68 KiB, and mutations may repeat a part of an input (up to 8 KiB), so
// that size limits of 4 KiB and more are crossed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
constexpr size_t kLargest = 68 * 1024;  // random inputs, now and then
constexpr size_t kGrown = 8 * 1024;      // mutations that repeat a part
}

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> corpus;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(argv[i], ec)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    for (auto& c : corpus) LLVMFuzzerTestOneInput(c.data(), c.size());

    long runs = 20000;
    if (const char* r = std::getenv("RX_FUZZ_RUNS")) runs = std::strtol(r, nullptr, 10);
    std::mt19937_64 rng(0x5eed1234);
    std::vector<uint8_t> buf;
    for (long n = 0; n < runs; ++n) {
        if (!corpus.empty() && (n & 1)) {
            buf = corpus[rng() % corpus.size()];
            int edits = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < edits; ++k) {
                switch (rng() % 5) {
                case 0:
                    if (!buf.empty()) buf[rng() % buf.size()] = static_cast<uint8_t>(rng());
                    break;
                case 1:
                    buf.insert(buf.begin() + static_cast<long>(buf.empty() ? 0 : rng() % buf.size()),
                               static_cast<uint8_t>(rng()));
                    break;
                case 2:
                    if (!buf.empty()) buf.erase(buf.begin() + static_cast<long>(rng() % buf.size()));
                    break;
                case 3:
                    if (!buf.empty()) buf.resize(rng() % buf.size());
                    break;
                default:
                    // A part of the input repeated, now and then (up to 8 KiB).
                    if (!buf.empty() && buf.size() < kGrown && rng() % 8 == 0) {
                        size_t from = rng() % buf.size();
                        size_t len = 1 + rng() % (buf.size() - from);
                        size_t times = 1 + rng() % 64;
                        std::vector<uint8_t> part(buf.begin() + static_cast<long>(from),
                                                  buf.begin() + static_cast<long>(from + len));
                        size_t at = rng() % (buf.size() + 1);
                        for (size_t t = 0; t < times && buf.size() + part.size() <= kGrown; ++t)
                            buf.insert(buf.begin() + static_cast<long>(at), part.begin(), part.end());
                    }
                    break;
                }
            }
        } else {
            const size_t most = n % 64 == 62 ? kLargest : n % 8 == 6 ? 4608 : 512;
            buf.resize(rng() % most);
            for (auto& b : buf) b = static_cast<uint8_t>(rng());
        }
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("fuzz: %zu corpus inputs and %ld generated inputs ran without a fault\n", corpus.size(), runs);
    return 0;
}
