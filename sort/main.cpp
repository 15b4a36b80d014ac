// talvek: sorts the lines of a VISCII text read from standard input into
// Vietnamese dictionary order on standard output.
#include "sort/options.h"
#include "sort/run.h"

int main(int argc, char** argv) {
  ParseOptions(argc, argv);
  return SortRun();
}
