#include "sort/engine/cpu.h"

// The C library's header spells its functions' type _Bool, which clang
// takes for C only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define TALVEK_GLIBC_CPU_FEATURES 1
#endif

namespace engine {

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Return whether the processor has SSE4.2 (for CRC-32C) and AVX2.  The C
// library has asked the processor at start-up; the compiler's own way of
// asking runs some twenty CPUID instructions more at start-up, each of
// them a trap on a virtual machine.
#if defined(TALVEK_GLIBC_CPU_FEATURES)
bool HasSse42() { return CPU_FEATURE_ACTIVE(SSE4_2); }
bool HasAvx2() { return CPU_FEATURE_ACTIVE(AVX2); }
#else
bool HasSse42() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.2") != 0;
}
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#endif

}  // namespace

const bool gHasCrc32c = HasSse42();
const bool gHasAvx2 = HasAvx2();
#endif

}  // namespace engine
