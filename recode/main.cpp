#include <cerrno>
#include <cstdio>
#include <cstring>

#include "recode/cli.h"

int main(int argc, char** argv) {
  int status = recode::RecodeMain(argc, argv, stdin, stdout, stderr);
  // A write error can still show when the last of standard output leaves.
  if (std::fclose(stdout) != 0 && status == recode::RECODE_OK) {
    std::fprintf(stderr, "vnrecode: write error: %s\n", std::strerror(errno));
    status = recode::RECODE_FAILURE;
  }
  return status;
}
