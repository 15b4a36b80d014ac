#include "sort/progress.h"

#include <cstdio>
#include <cstring>

#include "sort/io/output.h"
#include "sort/options.h"

const char SpinChars[4] = {'|', '/', '-', '\\'};
std::int16_t gSpinIndex = 0;

namespace {

// Where the progress goes: the standard error of the run in progress.
ErrorSink* gErrors = nullptr;

void Write(const char* text) {
  if (gProgress && gErrors != nullptr) gErrors->Write(text, std::strlen(text));
}

}  // namespace

void BeginProgress(ErrorSink& errors) {
  gErrors = &errors;
  gSpinIndex = 0;
}

void EndProgress() { gErrors = nullptr; }

void ProgressReading() { Write("\rReading input....."); }

void ProgressSorting(int count) {
  if (!gProgress) return;
  char text[64];
  std::snprintf(text, sizeof text, " (%d lines)\nSorting strings...", count);
  Write(text);
}

void ProgressPrinting() { Write("\rPrinting sorted strings....\n"); }

void ProgressDone() { Write("\r---Done!---\n"); }

void Spin() {
  if (!gProgress || gErrors == nullptr) return;
  char frame[2] = {SpinChars[gSpinIndex], '\b'};
  gErrors->Write(frame, sizeof frame);
  gSpinIndex = static_cast<std::int16_t>((gSpinIndex + 1) % 4);
}
