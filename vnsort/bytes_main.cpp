// vnsort-bytes: vnsort with the byte-order key maker in place of the
// Vietnamese collation, the engine alone.  The tests hold it to
// LC_ALL=C sort, and the benchmarks time the engine with it; it is not
// installed.
#include <cstdio>

#include "vnsort/byte_key.h"
#include "vnsort/command.h"

int main(int argc, char** argv) {
  return vnsort::VnsortMain(argc, argv, vnsort::MakeByteKeyMaker, stdout, stderr);
}
