// Placeholder until the command line is built: the defaults, column made 0-based.
#include "sort/options.h"

#include "sort/run.h"

void ParseOptions(int, char**) { gKeyColumn = static_cast<std::int16_t>(gKeyColumn - 1); }
