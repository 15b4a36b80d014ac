// The fuzz targets' oracle: an invariant that does not hold ends the run
// with a message naming it, so that libFuzzer keeps the input as a crash and
// the replay driver fails its test.
#ifndef FUZZ_CHECK_H
#define FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzFail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : FuzzFail(__FILE__, __LINE__, #cond))

#endif  // FUZZ_CHECK_H
