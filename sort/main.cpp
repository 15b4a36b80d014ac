#include "sort/run.h"

int main() { return 0; }
