// Answers bIsHostMsarn11j as the exit code (1 or 0).
#include "nt4/hostflag.h"

int main() { return rx::nt4::bIsHostMsarn11j() ? 1 : 0; }
