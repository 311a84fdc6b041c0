#include <trelvik/Trelvik.h>
#include <cstdio>
int main() { GObj o(5); std::printf("tag %u\n", static_cast<unsigned>(o.tag)); return 0; }
