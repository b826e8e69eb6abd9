#include <cstdio>

int main() {
    std::puts("Setup: the installer wizard is not built yet.");
    return 0;
}
