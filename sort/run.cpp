#include "sort/run.h"

std::int16_t gProgress = 1;
std::int16_t gAscending = 1;
std::int16_t gCaseMode = 0;
std::int16_t gCompound = 0;
std::int16_t gKeyColumn = 1;
std::int16_t gWordOffset = 0;
