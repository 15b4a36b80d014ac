// The progress of a run on standard error: a text as each step begins,
// and a spinner drawn in place while the lines are read, sorted and
// written.  Nothing of it is written while gProgress is 0.
#ifndef SORT_PROGRESS_H
#define SORT_PROGRESS_H

#include <cstdint>

#include "sort/options.h"

class ErrorSink;

// The spinner frames, drawn in turn, and the next one.  The frames go on
// from step to step and from pass to pass.
extern const char SpinChars[4];
extern std::int16_t gSpinIndex;

// Returns nothing; from now on the progress goes to errors, and the
// spinner starts again at its first frame.  Until the next call, errors
// must stay alive.
void BeginProgress(ErrorSink& errors);

// Returns nothing; from now on the progress goes nowhere.
void EndProgress();

// Returns nothing; with progress on, writes "\rReading input.....", as
// each pass begins to read.
void ProgressReading();

// Returns nothing; with progress on, writes " (%d lines)\nSorting
// strings..." with count, the lines of a pass that stored some.
void ProgressSorting(int count);

// Returns nothing; with progress on, writes "\rPrinting sorted
// strings....\n", once the lines of a pass are sorted.
void ProgressPrinting();

// Returns nothing; with progress on, writes "\r---Done!---\n", after the
// last pass.
void ProgressDone();

// Returns nothing; draws the next spinner frame, its character and a
// backspace, whatever gProgress says.
void DrawSpinnerFrame();

// Returns nothing; draws the next n spinner frames, in one piece,
// whatever gProgress says.
void DrawSpinnerFrames(int n);

// Returns nothing; with progress on, draws the next spinner frame.  The
// sort calls it for many of its exchanges, so the test is made in place.
inline void Spin() {
  if (gProgress) DrawSpinnerFrame();
}

// Returns nothing; with progress on, draws the next n spinner frames, as
// n calls of Spin would: for the sweeps that count their frames.
inline void SpinFrames(int n) {
  if (gProgress && n > 0) DrawSpinnerFrames(n);
}

#endif  // SORT_PROGRESS_H
