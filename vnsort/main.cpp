// vnsort: sorts lines of UTF-8 or VISCII text of any size into Vietnamese
// dictionary order, with the options of a Unix sort.
#include <cstdio>

#include "vnsort/collation.h"
#include "vnsort/command.h"

int main(int argc, char** argv) {
  return vnsort::VnsortMain(argc, argv, vnsort::MakeCollationKeyMaker, stdout, stderr);
}
