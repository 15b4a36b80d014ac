// Placeholder until key positions are built: under the default options every
// key starts at the beginning of its line.
#include "sort/key.h"

std::size_t KeyStart(const char*) { return 0; }
