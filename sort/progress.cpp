#include "sort/progress.h"

#include <cstdio>
#include <cstring>

#include "sort/io/output.h"

const char SpinChars[4] = {'|', '/', '-', '\\'};
std::int16_t gSpinIndex = 0;

namespace {

// Where the progress goes: the standard error of the run in progress, and
// between runs a sink that takes nothing, so that a spinner frame drawn
// then is lost rather than written to a stream of the past.
ErrorSink gNowhere(-1, false, nullptr, 0);
ErrorSink* gErrors = &gNowhere;

void Write(const char* text) {
  if (gProgress) gErrors->Write(text, std::strlen(text));
}

}  // namespace

void BeginProgress(ErrorSink& errors) {
  gErrors = &errors;
  gSpinIndex = 0;
}

void EndProgress() { gErrors = &gNowhere; }

void ProgressReading() { Write("\rReading input....."); }

void ProgressSorting(int count) {
  if (!gProgress) return;
  char text[64];
  std::snprintf(text, sizeof text, " (%d lines)\nSorting strings...", count);
  Write(text);
}

void ProgressPrinting() { Write("\rPrinting sorted strings....\n"); }

void ProgressDone() { Write("\r---Done!---\n"); }

void DrawSpinnerFrame() {
  const char frame[2] = {SpinChars[gSpinIndex], '\b'};
  gErrors->Write(frame, sizeof frame);
  gSpinIndex = static_cast<std::int16_t>((gSpinIndex + 1) & 3);
}

void DrawSpinnerFrames(int n) {
  constexpr int kAtOnce = 64;
  char frames[2 * kAtOnce];
  while (n > 0) {
    const int now = n < kAtOnce ? n : kAtOnce;
    for (int f = 0; f < now; ++f) {
      frames[2 * f] = SpinChars[gSpinIndex];
      frames[2 * f + 1] = '\b';
      gSpinIndex = static_cast<std::int16_t>((gSpinIndex + 1) & 3);
    }
    gErrors->Write(frames, 2 * static_cast<std::size_t>(now));
    n -= now;
  }
}
