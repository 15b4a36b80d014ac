// What the processor offers beyond plain x86-64, asked once as the process
// starts: the CRC-32C instruction of SSE4.2, for the hash of the key texts
// (sort_keys.cpp), and the 256-bit integer lanes of AVX2, for the sweeps
// of the comb sort (sweeps.cpp) and the search for the end of each line
// read (sort/io/input.cpp).  Elsewhere the sort does without both.
#ifndef SORT_ENGINE_CPU_H
#define SORT_ENGINE_CPU_H

namespace engine {

#if defined(__x86_64__) && defined(__GNUC__)
extern const bool gHasCrc32c;
extern const bool gHasAvx2;
#endif

}  // namespace engine

#endif  // SORT_ENGINE_CPU_H
