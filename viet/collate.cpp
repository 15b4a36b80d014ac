#include "viet/collate.h"

#include <cstring>

#include "viet/internal/collate.h"

namespace {

using namespace viet_collate;

// Returns the length of the key of the text that reader reads, without the
// tie-break, written to key; sets moved as PutWord does.  One pass; a word
// is held only while it may still be a syllable.
template <bool Fold, bool Compound, class Reader>
std::size_t BuildKey(Reader& reader, std::uint8_t* key, bool& moved) {
  std::uint8_t* k = key;
  Symbol s = reader.Next();
  while (s != kEnd) {
    if (!IsLetter(s)) {
      k = PutStored(k, s);  // folding leaves a non-letter as it is
      s = reader.Next();
      continue;
    }
    std::uint8_t word[kSyllableRoom + 1];
    int n = 0;
    do {
      word[n++] = Fold ? Codes.lower[s] : static_cast<std::uint8_t>(s);
      s = reader.Next();
    } while (n <= kSyllableRoom && IsLetter(s));
    if (!IsLetter(s)) {
      k = PutWord<Compound>(k, word, n, moved);
      continue;
    }
    // Longer than any syllable: spelt as it stands, a cluster if it has no
    // vowel.
    bool vowel = false;
    for (int j = 0; j < n; ++j) {
      *k++ = Codes.rank[word[j]];
      vowel = vowel || ClassOf(word[j]) == CLASS_VOWEL;
    }
    for (; IsLetter(s); s = reader.Next()) {
      const std::uint8_t c = Fold ? Codes.lower[s] : static_cast<std::uint8_t>(s);
      *k++ = Codes.rank[c];
      vowel = vowel || ClassOf(c) == CLASS_VOWEL;
    }
    if (Compound && !vowel) *k++ = kClusterEnd;
  }
  return static_cast<std::size_t>(k - key);
}

// Returns the length of the text as stored, written to key.
template <class Reader>
std::size_t PutText(Reader reader, std::uint8_t* key) {
  std::uint8_t* k = key;
  for (Symbol s = reader.Next(); s != kEnd; s = reader.Next()) k = PutStored(k, s);
  return static_cast<std::size_t>(k - key);
}

// Where the text as stored waits while the key is built: behind the most
// the key can take, 4 bytes a byte of text and 1 (see the bound), and the
// tie-break's 0.
inline std::size_t StoredAt(std::size_t length) { return 4 * length + 2; }

template <class Reader>
std::size_t Collate(const std::uint8_t* text, std::size_t length, unsigned flags, std::uint8_t* key) {
  bool moved = false;
  std::size_t n;
  if ((flags & VN_COLLATE_FOLD) != 0) {
    std::uint8_t* const stored = key + StoredAt(length);
    StoringReader<Reader> reader(Reader(text, length), stored);
    n = (flags & VN_COLLATE_COMPOUND) != 0 ? BuildKey<true, true>(reader, key, moved)
                                           : BuildKey<true, false>(reader, key, moved);
    key[n++] = kTieBreak;
    const auto storedLength = static_cast<std::size_t>(reader.stored() - stored);
    std::memmove(key + n, stored, storedLength);
    return n + storedLength;
  }
  Reader reader(text, length);
  n = (flags & VN_COLLATE_COMPOUND) != 0 ? BuildKey<false, true>(reader, key, moved)
                                         : BuildKey<false, false>(reader, key, moved);
  if (moved) {
    // Rare enough to read the text again.
    key[n++] = kTieBreak;
    n += PutText(Reader(text, length), key + n);
  }
  return n;
}

}  // namespace

std::size_t VnCollationKeyBound(std::size_t length) {
  // A character costs at most 3 bytes (a bad byte: 0xFF 0xF6 and itself),
  // a word 4 more (its cluster end, word end and tones), given to its
  // first letter; a word and the character after it, 2 bytes or more,
  // cost at most 4 a byte, and only the last word may lack that character.
  // The tie-break adds its 0 and the text as stored, 3 a byte at most.
  return 4 * length + 1 + 1 + 3 * length;
}

std::size_t VnCollationKey(const char* text, std::size_t length, VnTextEncoding encoding, unsigned flags,
                           std::uint8_t* key) {
  const auto* t = reinterpret_cast<const std::uint8_t*>(text);
  return encoding == VN_TEXT_UTF8 ? Collate<Utf8Reader>(t, length, flags, key)
                                  : Collate<VisciiReader>(t, length, flags, key);
}
