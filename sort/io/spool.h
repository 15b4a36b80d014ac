// The spool: a file of the run's own for input that cannot be
// repositioned (a pipe, a terminal, a socket), so that multi-pass mode can
// read it again.
#ifndef SORT_IO_SPOOL_H
#define SORT_IO_SPOOL_H

#include <cstddef>
#include <cstdint>

#include "sort/io/input.h"

// Returns a descriptor of 3 or more for a new unnamed file of mode 0600 in
// directory dir (O_TMPFILE, or a file unlinked as soon as it is made), or
// -1 with err set to the errno of the last attempt.
int OpenSpool(const char* dir, int& err);

// Returns true after filling spool, a spool just made, with the input as far
// as the single pass has read it and the rest of input, and switching
// input over to it, to be read from its start.  The first part is the
// first count lines of the line table, each ended by LF, which read back
// as the same lines, and then the current line, text of size bytes: ended
// by LF when it is whole, a line trimmed of its line end, and as far as it
// was read otherwise.  So the spool holds the input once, on disk, never
// in memory.  The writes go through block, of blockSize bytes.  Returns
// false with err set to the errno of the first failure, readFailed telling
// whether reading the input failed (true) or writing the spool or putting
// it back at its start (false).
bool FillSpool(int spool, char* block, std::size_t blockSize, std::int16_t count, const char* text, std::size_t size,
               bool whole, InputSource& input, int& err, bool& readFailed);

#endif  // SORT_IO_SPOOL_H
