// VnSplitSyllable on an arbitrary text (the input up to its first NUL), with
// every combination of the three flags.  The text is an exact-size heap
// copy, so a read past its terminator is caught by AddressSanitizer.
//
// After a successful split: the length is at least 1 and ends on a
// non-letter, every part is terminated within its buffer and within its
// limit (4, 4 and 3 letters, 15 mark keys), the vowel is never empty, the
// parts spell the first `length` bytes as the flags transform them (as
// they stand, lower-cased, and/or reduced to base letters with the mark keys
// collected in text order), and lower-casing never changes where a
// syllable ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/check.h"
#include "viet/chars.h"
#include "viet/marks.h"
#include "viet/syllable.h"

namespace {

// Returns the length of the string in buffer, or size when the buffer holds
// no terminator at all.
std::size_t Terminated(const char* buffer, std::size_t size) {
  const void* nul = std::memchr(buffer, 0, size);
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer) : size;
}

bool IsLetter(int ch) { return VnCharClass(ch) >= CLASS_VOWEL; }

// What the split should store for the first n bytes of text under flags:
// the letters, and the mark keys taken off them.
void Expected(const char* text, int n, int flags, std::string& letters, std::string& keys) {
  for (int i = 0; i < n; ++i) {
    int c = static_cast<unsigned char>(text[i]);
    if (flags & SPLIT_LOWER) c = VnToLower(c);
    if (flags & SPLIT_DECOMPOSE) {
      char base = 0;
      char mark1 = 0;
      char mark2 = 0;
      VnDecompose(c, base, mark1, mark2);
      if (mark1 != '\0') keys += mark1;
      if (mark2 != '\0') keys += mark2;
      c = static_cast<unsigned char>(base);
    }
    letters += static_cast<char>(c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t n = Terminated(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<char[]> text(new char[n + 1]);
  if (n > 0) std::memcpy(text.get(), data, n);
  text[n] = '\0';

  int lengths[8];
  for (int flags = 0; flags < 8; ++flags) {
    SyllableParts parts;
    std::memset(&parts, 0x7F, sizeof parts);  // no terminators to find by luck
    const int length = VnSplitSyllable(text.get(), parts, flags);
    lengths[flags] = length;
    FUZZ_CHECK(length >= 0 && static_cast<std::size_t>(length) <= n);
    if (length == 0) continue;

    const std::size_t initial = Terminated(parts.initial, sizeof parts.initial);
    const std::size_t vowel = Terminated(parts.vowel, sizeof parts.vowel);
    const std::size_t final = Terminated(parts.final, sizeof parts.final);
    const std::size_t marks = Terminated(parts.marks, sizeof parts.marks);
    FUZZ_CHECK(initial <= 4);
    FUZZ_CHECK(vowel >= 1 && vowel <= 4);
    FUZZ_CHECK(final <= 3);
    FUZZ_CHECK(marks <= 15);
    if ((flags & SPLIT_DECOMPOSE) == 0) FUZZ_CHECK(marks == 0);

    // The syllable is a run of letters ended by the first non-letter.
    const auto end = static_cast<std::size_t>(length);
    for (std::size_t i = 0; i < end; ++i) FUZZ_CHECK(IsLetter(text[i]));
    FUZZ_CHECK(!IsLetter(text[end]));

    std::string letters;
    std::string keys;
    Expected(text.get(), length, flags, letters, keys);
    FUZZ_CHECK(std::string(parts.initial) + parts.vowel + parts.final == letters);
    FUZZ_CHECK(std::string(parts.marks) == keys);
    for (std::size_t i = 0; i < vowel; ++i) FUZZ_CHECK(VnCharClass(parts.vowel[i]) == CLASS_VOWEL);
    for (std::size_t i = 0; i < final; ++i) FUZZ_CHECK(VnCharClass(parts.final[i]) == CLASS_CONSONANT);
    // Only the qu/gi rule keeps a vowel in the initial, as its second letter.
    for (std::size_t i = 0; i < initial; ++i) {
      if (VnCharClass(parts.initial[i]) != CLASS_CONSONANT) {
        FUZZ_CHECK((flags & SPLIT_QU_GI) != 0 && i == 1 && initial == 2);
      }
    }
  }
  for (int flags = 0; flags < 8; flags += 2) {
    FUZZ_CHECK(lengths[flags] == lengths[flags | SPLIT_LOWER]);
  }
  return 0;
}
