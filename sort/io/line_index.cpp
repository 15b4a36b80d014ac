/*
 * Records where each input line and its key lie, then groups the line numbers by range with a
 * counting sort. Lines arrive one by one through Add or together from IndexStored, which needs the
 * cuts NoteTrimmed kept to work out offsets. IndexStored and Finish act only while the state is
 * BUILDING, and a size too large for its field drops the index.
 */
#include "sort/io/line_index.h"

#include <algorithm>

void LineIndex::Begin(unsigned long long start, std::size_t lines, bool readsTheSame) {
  state = UNUSED;
  count = 0;
  noted = 0;
  from = start;
  capacity = lines;
  if (capacity == 0) return;
  if (!readsTheSame) return;
  state = BUILDING;
}

void LineIndex::NoteTrimmed(std::int16_t line, std::size_t cut) {
  if (cut > UINT8_MAX) {
    state = UNUSED;
    return;
  }
  std::fill(trimmed + noted, trimmed + line, std::uint8_t{1});
  trimmed[line] = static_cast<std::uint8_t>(cut);
  noted = static_cast<std::size_t>(line) + 1;
}

void LineIndex::IndexStored(std::int16_t stored, const KeyText* keyTexts, bool keysAreLines, unsigned long long at,
                            const char* text, std::size_t textLength, std::size_t keyStart,
                            std::size_t keyTextLength) {
  if (state != BUILDING) return;
  if (static_cast<std::size_t>(stored) + 1 > capacity) {
    state = UNUSED;
    return;
  }
  if (noted < static_cast<std::size_t>(stored)) std::fill(trimmed + noted, trimmed + stored, std::uint8_t{1});
  unsigned long long place = from;
  std::size_t longest = 0;
  for (std::int16_t i = 0; i < stored; ++i) {
    const char* const line = LineTable[i];
    const std::size_t storedLength = StoredLength(line);
    const KeyText keyText = KeyTextOfLine(keyTexts, i, keysAreLines);
    // OR keeps every high bit, so the result exceeds UINT32_MAX exactly when some length does, and
    // one test after the loop suffices.
    longest |= storedLength;
    offset[i] = place;
    length[i] = static_cast<std::uint32_t>(storedLength);
    key[i] = static_cast<std::uint32_t>(keyText.text - line);
    keyLength[i] = static_cast<std::uint32_t>(keyText.length);
    first[i] = static_cast<unsigned char>(keyText.text[0]);
    place += storedLength + trimmed[i];
  }
  count = static_cast<std::size_t>(stored);
  if (longest > UINT32_MAX) {
    state = UNUSED;
    return;
  }
  Add(at, text, textLength, keyStart, keyTextLength);
}

unsigned long long LineIndex::PlaceInSpool(std::size_t lines) {
  unsigned long long at = 0;
  for (std::size_t i = 0; i < lines; ++i) {
    offset[i] = at;
    // Lengths 3 and 5 get places 0 and 4, and 10 is returned.
    at += length[i] + 1ULL;
  }
  return at;
}

void LineIndex::Finish(const unsigned char* rangeOf, int ranges) {
  if (state != BUILDING) return;
  state = UNUSED;
  // The grouping relies on each character lying in exactly one range;
  // without that every pass reads the input again.
  if (rangeOf == nullptr) return;
  std::size_t next[kMostIndexRanges + 1] = {};
  std::size_t lengths[kMostIndexRanges + 1] = {};
  // next holds counts first, then write cursors: counts 2, 0, 3 give starts 0, 2, 2 and end 5.
  for (std::size_t i = 0; i < count; ++i) ++next[rangeOf[first[i]]];
  std::size_t start = 0;
  for (int r = 0; r < ranges; ++r) {
    rangeStart[r] = start;
    start += next[r];
    next[r] = rangeStart[r];
  }
  rangeStart[ranges] = start;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char r = rangeOf[first[i]];
    order[next[r]++] = static_cast<std::uint32_t>(i);
    lengths[r] += length[i];
  }
  for (int r = 0; r < ranges; ++r) rangeLength[r] = lengths[r];
  state = READY;
}
