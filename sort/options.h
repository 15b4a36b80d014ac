// The command line and the start-up checks: talvek runs only as a filter,
// with both standard input and standard output redirected.
#ifndef SORT_OPTIONS_H
#define SORT_OPTIONS_H

// Sets the option globals of run.h from the switches in argv and returns
// when the run may go ahead; otherwise writes the usage text (after an error
// line when there is an error) to standard error and ends the process.
void ParseOptions(int argc, char** argv);

#endif  // SORT_OPTIONS_H
