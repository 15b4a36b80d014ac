// The sort run: reading the input into the line table, the comb sort, the
// output, and the fall-back to several passes when the table or memory
// runs out.
#ifndef SORT_RUN_H
#define SORT_RUN_H

#include <cstdint>

// Options, set once by ParseOptions before the run begins.
extern std::int16_t gProgress;    // 1: progress texts and spinner on standard error (/Q: 0)
extern std::int16_t gAscending;   // 1: ascending order (/R: 0)
extern std::int16_t gCaseMode;    // case-mode bits for VnCompare (/I: 3)
extern std::int16_t gCompound;    // compound-consonant flag for VnCompare (/C: 1)
extern std::int16_t gKeyColumn;   // key column; 0-based once ParseOptions has returned
extern std::int16_t gWordOffset;  // word offset from /+n or /-n

#endif  // SORT_RUN_H
