// The spool: a file of the run's own for input that cannot be
// repositioned (a pipe, a terminal, a socket), so that multi-pass mode can
// read it again.
#ifndef SORT_IO_SPOOL_H
#define SORT_IO_SPOOL_H

// Returns a descriptor of 3 or more for a new unnamed file of mode 0600 in
// directory dir (O_TMPFILE, or a file unlinked as soon as it is made), or
// -1 with err set to the errno of the last attempt.
int OpenSpool(const char* dir, int& err);

#endif  // SORT_IO_SPOOL_H
