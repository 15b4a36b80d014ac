// The index of the input's lines, for the passes of multi-pass mode.
//
// What the first pass of multi-pass mode learns of every line while it
// reads the whole input: where the line lies in the re-readable input, its
// length once trimmed, where its key starts and the key's first character.
// Each later pass then takes only its own lines, straight from where they
// lie, instead of reading, trimming and searching every line again.  A run
// can only succeed with at most as many lines as its passes can store
// together; past that the index is dropped and each pass reads the input
// as the first one did.  The index is large and lives in static storage,
// so it takes nothing from the run's allocator; a run touches only as much
// of it as it writes.
#ifndef SORT_IO_LINE_INDEX_H
#define SORT_IO_LINE_INDEX_H

#include <cstddef>
#include <cstdint>

#include "sort/lines.h"

inline constexpr std::size_t kIndexCapacity = 10 * (LINE_TABLE_SLOTS - 1);
inline constexpr int kMostIndexRanges = 10;

struct LineIndex {
  // UNUSED: nothing is noted, and every pass reads the input; BUILDING: a
  // pass is reading the input and noting its lines; READY: every line of
  // the input is noted, grouped by its range.
  enum State { UNUSED, BUILDING, READY };
  State state = UNUSED;
  std::size_t count = 0;
  std::size_t capacity = 0;
  unsigned long long offset[kIndexCapacity] = {};
  std::uint32_t length[kIndexCapacity] = {};
  std::uint32_t key[kIndexCapacity] = {};
  std::uint32_t keyLength[kIndexCapacity] = {};  // up to the first NUL after the key start
  unsigned char first[kIndexCapacity] = {};  // the key's first character, NUL for an empty key
  // Once ready: the lines grouped by the range their keys begin in, in
  // input order within each, range r from order[rangeStart[r]] on.
  std::uint32_t order[kIndexCapacity] = {};
  std::size_t rangeStart[kMostIndexRanges + 1] = {};
  // Once ready: the lengths of the lines of range r added up.
  std::size_t rangeLength[kMostIndexRanges] = {};
  // The single pass stores every line it reads, so its index is written
  // only when the pass turns out not to suffice (IndexStored): the length,
  // key and first character are then the stored line's.  Only what
  // trimming took off each line is kept as the pass reads, and where its
  // first line lies, for the places of the others in the input.  Most
  // lines lose one LF, which is not noted: trimmed holds what the first
  // `noted` lines lost, and every line after them lost one LF.
  unsigned long long from = 0;
  std::uint8_t trimmed[LINE_TABLE_SLOTS] = {};
  std::size_t noted = 0;

  // Returns nothing; empties the index, which is then unused.
  void Clear() {
    state = UNUSED;
    count = 0;
  }

  // Returns nothing; starts the index for a pass that begins to read at
  // offset start of the input, with room for lines lines, as the single
  // pass begins to read or, when the index could not be carried over into
  // multi-pass mode, as the first pass of multi-pass mode reads the input
  // again from its start.  Only an input that reads the same each time
  // (readsTheSame) is indexed: our spool (or a pipe, which becomes one
  // when the single pass does not suffice) or a regular file that is
  // watched for changes.  Other inputs that can be repositioned (a device,
  // say) may read differently each time, and are read again in every pass.
  void Begin(unsigned long long start, std::size_t lines, bool readsTheSame);

  // Returns nothing; adds the line just read, at offset, to the index being
  // built, or drops the index when the line does not fit in it.
  [[gnu::always_inline]] inline void Add(unsigned long long at, const char* text, std::size_t textLength,
                                         std::size_t keyStart, std::size_t keyTextLength) {
    if (count == capacity || textLength > UINT32_MAX) {
      state = UNUSED;
      return;
    }
    const std::size_t i = count++;
    offset[i] = at;
    length[i] = static_cast<std::uint32_t>(textLength);
    key[i] = static_cast<std::uint32_t>(keyStart);
    keyLength[i] = static_cast<std::uint32_t>(keyTextLength);
    first[i] = static_cast<unsigned char>(text[keyStart]);
  }

  // Returns nothing; while the single pass reads, notes that trimming took
  // cut bytes, other than one LF, off the line-th line, or drops the index
  // when that is too many to note.
  [[gnu::noinline]] void NoteTrimmed(std::int16_t line, std::size_t cut);

  // Returns nothing; once the single pass has found a line it cannot
  // store, writes the index of the stored lines of the table, the first
  // `stored` slots with their key texts (KeyTextOfLine of keyTexts and
  // keysAreLines), and of that line, at offset at in the input, text of
  // textLength bytes whose key starts at keyStart and holds keyTextLength
  // bytes: the stored lines are the lines it read, and each lies behind
  // the one before and what trimming took off that.
  [[gnu::noinline]] void IndexStored(std::int16_t stored, const KeyText* keyTexts, bool keysAreLines,
                                     unsigned long long at, const char* text, std::size_t textLength,
                                     std::size_t keyStart, std::size_t keyTextLength);

  // Returns true when the index holds lines lines, all that the single
  // pass has read, and can be carried over into multi-pass mode.
  bool Holds(std::size_t lines) const { return state == BUILDING && count == lines; }

  // Returns the place in the spool behind the first lines lines, after
  // giving them their places there: the spool holds the lines the single
  // pass read as they were stored, each ended by LF, and then the rest of
  // the input as it came.
  unsigned long long PlaceInSpool(std::size_t lines);

  // Returns nothing; once the first pass has read the input to its end,
  // groups the lines by the range of each one's first key character,
  // rangeOf[c] for a character c, of ranges ranges, and the index is
  // ready.  With rangeOf null, some character lies in no range or in two,
  // and the index is dropped: every pass then reads the input again.
  [[gnu::noinline]] void Finish(const unsigned char* rangeOf, int ranges);

  // Returns true when a pass about to begin may take its lines from the
  // index: it is ready.
  bool Ready() const { return state == READY; }
};

#endif  // SORT_IO_LINE_INDEX_H
