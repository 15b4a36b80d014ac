// The units a collation key is made of, internal to the library: the
// readers that give a text one character at a time, in VISCII or in UTF-8,
// and the key of a character as stored and of a word.  collate.cpp builds
// whole keys from them, collate_compare.cpp compares keys a word at a time.
//
// Why the layout is the sort key's, and what the rest adds.
//
// Up to the first difference of two texts their keys are the same, since a
// word is spelt by rules that depend on the classes of its letters alone,
// and those agree up to the difference; sortkey.cpp shows why, for the
// texts that VnSortKey keys, the bytes at the difference then order as
// VnCompare does.  The rules for the other texts keep the key a function
// of the text that can be read back, which makes keys of different texts
// different: a run of letter ranks is a word; the classes of its letters
// say whether it is a syllable; a syllable is followed by its word end and
// two tones, anything else by no 0 at all, so a 0 that follows a whole
// word, a non-letter or nothing is the start of the tie-break, which holds
// the text as stored.  Under the compound flag the 0 after initial
// consonants is followed by a vowel, the 0 after a word without one by no
// letter.  Every letter's rank lies above 5, the last tone, and 0xFF
// always begins a unit of several bytes, so none of these can be taken for
// another.
#ifndef VIET_INTERNAL_COLLATE_H
#define VIET_INTERNAL_COLLATE_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "viet/chars.h"
#include "viet/internal/codes.h"
#include "viet/internal/grid.h"
#include "viet/internal/mark_state.h"
#include "viet/internal/syllable.h"
#include "viet/internal/unicode.h"
#include "viet/letters.h"
#include "viet/unicode.h"
#include "viet/utf8.h"

namespace viet_collate {


using viet_codes::Codes;

// What a reader gives the key builder, one character at a time: a VISCII
// code other than NUL, a code point VISCII lacks, or a byte that is no
// UTF-8; or the end.
using Symbol = std::uint32_t;
inline constexpr Symbol kBeyond = 0x100;               // + the code point (NUL is code point 0)
inline constexpr Symbol kBadByte = kBeyond + 0x110000;  // + the byte
inline constexpr Symbol kEnd = 0xFFFFFFFFu;

inline constexpr std::uint8_t kWordEnd = 0;
inline constexpr std::uint8_t kTieBreak = 0;       // between the key and the text as stored
inline constexpr std::uint8_t kClusterEnd = 0;     // after initial consonants, under the compound flag
inline constexpr std::uint8_t kBeyondLead = 0xFF;  // the first byte of every unit of several bytes
inline constexpr std::uint8_t kBadLead = 0xF6;     // after kBeyondLead: a bad byte follows
static_assert(kBadLead == 0xF4 + 2, "above the last lead byte of UTF-8, 0xF4, plus one");

inline bool IsLetter(Symbol s) { return s < 256 && Codes.charClass[s] >= CLASS_VOWEL; }

// The symbol of each ASCII byte read as UTF-8: itself, except for NUL and
// the six controls whose VISCII places hold capitals.
constexpr std::array<Symbol, 128> BuildAscii() {
  std::array<Symbol, 128> table{};
  for (Symbol b = 0; b < 128; ++b) table[b] = b == 0 || viet_grid::IsC0Capital(static_cast<int>(b)) ? kBeyond + b : b;
  return table;
}
inline constexpr std::array<Symbol, 128> Ascii = BuildAscii();
static_assert(Ascii[0] == kBeyond && Ascii[2] == kBeyond + 2 && Ascii[0x1E] == kBeyond + 0x1E && Ascii['a'] == 'a');

class VisciiReader {
 public:
  VisciiReader(const std::uint8_t* text, std::size_t length) : p_(text), end_(text + length) {}

  Symbol Next() {
    if (p_ == end_) return kEnd;
    const Symbol c = *p_++;
    return c != 0 ? c : kBeyond;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

class Utf8Reader {
 public:
  Utf8Reader(const std::uint8_t* text, std::size_t length) : p_(text), end_(text + length) {}

  [[gnu::always_inline]] Symbol Next() {
    if (bad_ > 0) {
      --bad_;
      return kBadByte + *p_++;
    }
    if (p_ == end_) return kEnd;
    Symbol s;
    const unsigned lead = *p_;
    if (lead < 0x80) {
      s = Ascii[*p_++];
    } else if (lead >= 0xC2 && lead < 0xE0 && end_ - p_ >= 2 && (p_[1] & 0xC0) == 0x80) {
      // Two bytes, the form of every Vietnamese letter below U+0200: no
      // lead byte in this range begins an overlong form.
      const char32_t cp = (lead & 0x1Fu) << 6 | (p_[1] & 0x3Fu);
      const int code = viet_unicode::ToViscii(cp);
      s = code >= 0 ? static_cast<Symbol>(code) : kBeyond + cp;
      p_ += 2;
    } else if (lead >= 0xE1 && lead < 0xF0 && lead != 0xED && end_ - p_ >= 3 && (p_[1] & 0xC0) == 0x80 &&
               (p_[2] & 0xC0) == 0x80) {
      // Three bytes, the form of the letters of U+1EA0..U+1EF9: no overlong
      // form or surrogate begins with these lead bytes.
      const char32_t cp = (lead & 0x0Fu) << 12 | (p_[1] & 0x3Fu) << 6 | (p_[2] & 0x3Fu);
      const int code = viet_unicode::ToViscii(cp);
      s = code >= 0 ? static_cast<Symbol>(code) : kBeyond + cp;
      p_ += 3;
    } else {
      const Utf8Char c = VnDecodeUtf8(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(end_ - p_));
      if (c.error != UTF8_OK) {
        // Each byte the decoder found no character in counts by itself.
        bad_ = c.length - 1;
        return kBadByte + *p_++;
      }
      p_ += c.length;
      const int code = viet_unicode::ToViscii(c.value);
      s = code >= 0 ? static_cast<Symbol>(code) : kBeyond + c.value;
    }
    return IsLetter(s) ? JoinMarks(s) : s;
  }

 private:
  // The letter with every combining mark after it that joins it; the first
  // that does not is read as a character of its own.  The marks of
  // Vietnamese lie in U+0300..U+0323, 0xCC 0x80..0xCC 0xA3.
  Symbol JoinMarks(Symbol letter) {
    while (end_ - p_ >= 2 && p_[0] == 0xCC && p_[1] >= 0x80 && p_[1] <= 0xA3) {
      const int joined = VnJoinMark(static_cast<int>(letter), 0x0300 + char32_t{p_[1]} - 0x80);
      if (joined < 0) break;
      letter = static_cast<Symbol>(joined);
      p_ += 2;
    }
    return letter;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  int bad_ = 0;  // bytes of a bad sequence still to give, each by itself
};

inline std::uint8_t* PutStored(std::uint8_t* k, Symbol s);

// A reader that also writes each character it gives as stored, so that one
// pass makes both the folded key and the tie-break.
template <class Reader>
class StoringReader {
 public:
  StoringReader(Reader reader, std::uint8_t* stored) : reader_(reader), stored_(stored) {}

  Symbol Next() {
    const Symbol s = reader_.Next();
    if (s != kEnd) stored_ = PutStored(stored_, s);
    return s;
  }

  std::uint8_t* stored() const { return stored_; }

 private:
  Reader reader_;
  std::uint8_t* stored_;
};

// Returns k moved past the key of the character s as stored: its rank, or
// a unit of several bytes beyond the ranks.
inline std::uint8_t* PutStored(std::uint8_t* k, Symbol s) {
  if (s < 256) {
    const std::uint8_t rank = Codes.rank[s];
    *k++ = rank;
    if (rank == kBeyondLead) *k++ = 0;  // DEL: first of the units that begin so
    return k;
  }
  *k++ = kBeyondLead;
  if (s >= kBadByte) {
    *k++ = kBadLead;
    *k++ = static_cast<std::uint8_t>(s - kBadByte);
    return k;
  }
  // UTF-8 keeps code-point order byte by byte and tells its length by its
  // lead byte; one more on the lead keeps DEL's 0 below every code point.
  char* end = VnEncodeUtf8(s - kBeyond, reinterpret_cast<char*>(k));
  ++*k;
  return reinterpret_cast<std::uint8_t*>(end);
}

// The longest run of letters that splits as a syllable.
inline constexpr int kSyllableRoom = viet_syllable::MAX_INITIAL + viet_syllable::MAX_VOWEL + viet_syllable::MAX_FINAL;

inline int ClassOf(std::uint8_t c) { return Codes.charClass[c]; }

// The small ASCII letter under each code, modifier and tone gone: what
// the placement of a tone looks at.
constexpr std::array<std::uint8_t, 256> BuildBare() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const char base = VnLetterParts(c).base;
    table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(base >= 'A' && base <= 'Z' ? base + 0x20 : base);
  }
  return table;
}
inline constexpr std::array<std::uint8_t, 256> Bare = BuildBare();
static_assert(Bare[0xBF] == 'u' && Bare[0xFE] == 'o' && Bare[0xD0] == 'd' && Bare['Q'] == 'q' && Bare[' '] == ' ');

// Returns the vowel, counted from the first of the split, on which a tone
// typed after the letters of the syllable w lands (VnPlaceTone in the old
// style): the last vowel before a final consonant (hoàn), the vowel before
// the last in an open syllable (hoài), the last of u-e and u-o (thuở); the
// u of qu and the i of gi before a vowel belong to the initial there
// (quàn, giùp).  Called only where spelling never puts the tone on the
// first vowel, more than two vowels or a final consonant: never 0.
inline int TonePlace(const std::uint8_t* w, int initial, int vowels, int finals) {
  const std::uint8_t* v = w + initial;
  const bool joined = initial == 1 && ((Bare[w[0]] == 'q' && Bare[v[0]] == 'u') || (Bare[w[0]] == 'g' && Bare[v[0]] == 'i'));
  const int first = joined ? 1 : 0;
  const int n = vowels - first;
  const bool ueUo = n == 2 && Bare[v[first]] == 'u' && (Bare[v[first + 1]] == 'e' || Bare[v[first + 1]] == 'o');
  return first + (n >= 2 && finals == 0 && !ueUo ? n - 2 : n - 1);
}

// Returns k moved past the key of the word w[0..n), its letters as the key
// weighs them (folded or not); sets moved when a tone was keyed where
// spelling puts it instead of where it stands.
template <bool Compound>
std::uint8_t* PutWord(std::uint8_t* k, std::uint8_t* w, int n, bool& moved) {
  int i = 0;
  while (i < n && ClassOf(w[i]) == CLASS_CONSONANT) ++i;
  const int initial = i;
  auto ranks = [&](int from, int to) {
    for (int j = from; j < to; ++j) *k++ = Codes.rank[w[j]];
  };
  if (initial == n) {
    // No vowel: the cluster alone, ended under the compound flag like an
    // initial with nothing after it.
    ranks(0, n);
    if (Compound) *k++ = kClusterEnd;
    return k;
  }
  while (i < n && ClassOf(w[i]) == CLASS_VOWEL) ++i;
  const int vowels = i - initial;
  while (i < n && ClassOf(w[i]) == CLASS_CONSONANT) ++i;
  const int finals = i - initial - vowels;
  if (i < n || initial > viet_syllable::MAX_INITIAL || vowels > viet_syllable::MAX_VOWEL ||
      finals > viet_syllable::MAX_FINAL) {
    ranks(0, n);  // no syllable: the plain order's spelling
    return k;
  }
  std::uint8_t* const v = w + initial;
  unsigned tone0 = Codes.tone[v[0]];
  unsigned tone1 = vowels > 1 ? Codes.tone[v[1]] : 0;
  // A tone on the first of several vowels where spelling never puts one
  // there, "hòan", is keyed where spelling puts it, "hoàn"; when that
  // vowel has a tone of its own, both stay where they stand.
  if (tone0 != 0 && vowels > 1 && tone1 == 0 && (vowels > 2 || finals > 0)) {
    const int to = TonePlace(w, initial, vowels, finals);
    char toned = static_cast<char>(v[to]);
    if (Codes.tone[v[to]] == 0 && viet_marks::ApplyTone(toned, static_cast<int>(tone0))) {
      v[to] = static_cast<std::uint8_t>(toned);
      v[0] = Codes.toneless[v[0]];
      tone0 = 0;
      tone1 = Codes.tone[v[1]];
      moved = true;
    }
  }
  ranks(0, initial);
  if (Compound && initial > 0) *k++ = kClusterEnd;
  *k++ = Codes.rank[Codes.toneless[v[0]]];
  if (vowels > 1) *k++ = Codes.rank[Codes.toneless[v[1]]];
  ranks(initial + (vowels > 1 ? 2 : 1), n);
  *k++ = kWordEnd;
  *k++ = static_cast<std::uint8_t>(tone1);
  *k++ = static_cast<std::uint8_t>(tone0);
  return k;
}

}  // namespace viet_collate

#endif  // VIET_INTERNAL_COLLATE_H
