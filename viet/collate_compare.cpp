#include <bit>
#include <cstring>

#include "viet/collate.h"
#include "viet/internal/collate.h"

namespace {

using namespace viet_collate;

// Returns the letter s as the key weighs it: folded to its small letter
// under the fold.
template <bool Fold>
std::uint8_t AsWeighed(Symbol s) {
  return Fold ? Codes.lower[s] : static_cast<std::uint8_t>(s);
}

// The key of a text made a piece at a time, as far as it is read: the
// same bytes, in the same order, as Collate writes whole.  A piece is what
// BuildKey writes in one step: a non-letter, a word, or a letter of a word
// longer than any syllable; after the key's own bytes come the tie-break
// and the text as stored, when the key has them.
//
// A text's key from a point where reading starts afresh (see Restarts) is
// the key of the text from there on, but for its end: whether a tie-break
// follows depends on the whole text.  KeyOnly pieces stop where the key's
// own bytes end.
template <class Reader, bool Fold, bool Compound, bool KeyOnly = false>
class KeyPieces {
 public:
  KeyPieces(const std::uint8_t* text, std::size_t length)
      : text_(text), length_(length), reader_(text, length), s_(reader_.Next()) {}

  // Returns the number of bytes of the next piece, at piece; 0 at the end.
  std::size_t Next(const std::uint8_t*& piece) {
    piece = buffer_;
    std::uint8_t* k = buffer_;
    switch (phase_) {
      case KEY: k = NextOfKey(k); break;
      case STORED:
        if (s_ == kEnd) {
          phase_ = DONE;
          break;
        }
        k = PutStored(k, s_);
        s_ = reader_.Next();
        break;
      case DONE: break;
    }
    return static_cast<std::size_t>(k - buffer_);
  }

 private:
  enum Phase { KEY, STORED, DONE };

  std::uint8_t* NextOfKey(std::uint8_t* k) {
    if (inLongWord_) {
      if (IsLetter(s_)) {
        const std::uint8_t c = AsWeighed<Fold>(s_);
        vowel_ = vowel_ || ClassOf(c) == CLASS_VOWEL;
        s_ = reader_.Next();
        *k++ = Codes.rank[c];
        return k;
      }
      inLongWord_ = false;
      if (Compound && !vowel_) {
        *k++ = kClusterEnd;
        return k;
      }
    }
    if (s_ == kEnd) {
      if (KeyOnly || (!Fold && !moved_)) {
        phase_ = DONE;
        return k;
      }
      // The tie-break, then the text as stored, read again from its start.
      *k++ = kTieBreak;
      phase_ = STORED;
      reader_ = Reader(text_, length_);
      s_ = reader_.Next();
      return k;
    }
    if (!IsLetter(s_)) {
      k = PutStored(k, s_);
      s_ = reader_.Next();
      return k;
    }
    std::uint8_t word[kSyllableRoom + 1];
    int n = 0;
    do {
      word[n++] = AsWeighed<Fold>(s_);
      s_ = reader_.Next();
    } while (n <= kSyllableRoom && IsLetter(s_));
    if (!IsLetter(s_)) return PutWord<Compound>(k, word, n, moved_);
    vowel_ = false;
    for (int j = 0; j < n; ++j) {
      *k++ = Codes.rank[word[j]];
      vowel_ = vowel_ || ClassOf(word[j]) == CLASS_VOWEL;
    }
    inLongWord_ = true;
    return k;
  }

  const std::uint8_t* text_;
  std::size_t length_;
  Reader reader_;
  Symbol s_;
  Phase phase_ = KEY;
  bool moved_ = false;
  bool inLongWord_ = false;
  bool vowel_ = false;
  // A word's key (its letters and 4 bytes), or a character as stored.
  std::uint8_t buffer_[kSyllableRoom + 1 + 4];
};

// Returns -1, 0 or 1 as a[0..n) orders before, with or after b[0..n): the
// pieces are a few bytes, too short for a call to memcmp to pay.
inline int CompareBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// What ComparePieces returns when KeyOnly pieces end before they differ.
constexpr int kUndecided = 2;

template <class Reader, bool Fold, bool Compound, bool KeyOnly = false>
int ComparePieces(const std::uint8_t* a, std::size_t aLength, const std::uint8_t* b, std::size_t bLength) {
  KeyPieces<Reader, Fold, Compound, KeyOnly> x(a, aLength), y(b, bLength);
  const std::uint8_t* pa;
  const std::uint8_t* pb;
  std::size_t na = x.Next(pa), nb = y.Next(pb);
  for (;;) {
    if (na == 0 || nb == 0) {
      if (KeyOnly) return kUndecided;
      return na == nb ? 0 : na == 0 ? -1 : 1;
    }
    const std::size_t n = na < nb ? na : nb;
    const int r = CompareBytes(pa, pb, n);
    if (r != 0) return r;
    pa += n, pb += n, na -= n, nb -= n;
    if (na == 0) na = x.Next(pa);
    if (nb == 0) nb = y.Next(pb);
  }
}

// Returns true when reading starts afresh after byte, as at a text's
// start: the byte is a character by itself, no letter, and joins nothing.
// Its key and everything's before it are then the same in every text
// that begins with the same bytes.
template <class Reader>
bool Restarts(std::uint8_t byte);

template <>
bool Restarts<VisciiReader>(std::uint8_t byte) {
  return !IsLetter(byte);  // NUL is no letter either
}

template <>
bool Restarts<Utf8Reader>(std::uint8_t byte) {
  // An ASCII byte is a character of its own, never part of another's
  // sequence; a combining mark joins only a letter.  The ASCII letters are
  // the 52 of the alphabet (the VISCII capitals among the controls are
  // other code points in UTF-8).
  return byte < 0x80 && static_cast<unsigned>((byte | 0x20) - 'a') >= 26;
}

// Returns the offset of the first byte at which a and b differ, or n.
std::size_t CommonPrefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (n >= 8) {
      auto differ = [&](std::size_t at, std::size_t& where) {
        std::uint64_t x, y;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        where = at + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        return x != y;
      };
      std::size_t where;
      for (; i + 8 <= n; i += 8)
        if (differ(i, where)) return where;
      // The last bytes in one step that overlaps bytes known equal.
      return i < n && differ(n - 8, where) ? where : n;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The first byte of the key that the character s begins where reading
// starts afresh: a word's first letter weighs as its rank without its tone
// (a syllable's first vowels are keyed so), a non-letter as stored.  A
// letter's ranks with and without its tone lie next to each other, no
// other code's rank between them, so when the letters that two words
// begin with differ without their tones, their first key bytes order as
// these do whatever the rest of the words are.
template <bool Fold>
std::size_t FirstKeyBytes(Symbol s, std::uint8_t* unit) {
  if (!IsLetter(s)) return static_cast<std::size_t>(PutStored(unit, s) - unit);
  unit[0] = Codes.rank[Codes.toneless[AsWeighed<Fold>(s)]];
  return 1;
}

// Returns -1, 0 or 1 as the first key bytes of the characters sa and sb
// order (FirstKeyBytes).  Units as stored never begin one another, and a
// letter's first byte is never a non-letter's: 0 only for the same
// character, or two letters alike without their tones.
template <bool Fold>
int CompareFirstKeyBytes(Symbol sa, Symbol sb) {
  std::uint8_t ua[8], ub[8];  // a unit as stored takes at most 5
  const std::size_t na = FirstKeyBytes<Fold>(sa, ua), nb = FirstKeyBytes<Fold>(sb, ub);
  return CompareBytes(ua, ub, na < nb ? na : nb);
}

// Returns true when the letter c, the same in two words at the same
// place after the same letters that weigh alike, weighs the same in both
// keys whatever the rest of the words.  Only the first two vowels of a
// syllable are keyed without their tones, and a tone moves only from a
// first vowel that has one: a letter weighs alike unless it is one of the
// first two vowels and has a tone.  vowels counts the vowels after the
// initial consonants, and becomes -1 once a consonant follows them.
inline bool WeighsAlike(std::uint8_t c, int& vowels) {
  if (ClassOf(c) == CLASS_CONSONANT) {
    if (vowels > 0) vowels = -1;
    return true;
  }
  if (vowels < 0) return true;  // a vowel after a final: no syllable, spelt as it stands
  if (vowels < 2 && Codes.tone[c] != 0) return false;
  ++vowels;
  return true;
}

// Returns -1 or 1 as the text read by x orders before or after the one
// read by y, both read from a point where reading starts afresh and where
// the keys before it are the same; kUndecided when that takes more than
// the first words or non-letters that differ, or the texts end together.
// Equal non-letters and equal words key alike and are passed.  Where they
// differ:
// - a non-letter keys as stored, and a word's first key byte is its first
//   letter's rank without the tone, never a non-letter's: they decide;
// - two words decide by their keys when these differ before either ends;
//   the letters of a word keep their order in its key, so after letters
//   that weigh alike the first letters that differ without their tones
//   decide at once (a letter's ranks with and without its tone lie next
//   to each other, no other code's rank between them).  Under the
//   compound flag a 0 may follow the initial consonants: only the first
//   letters decide at once there.
template <class Reader, bool Fold, bool Compound>
int CompareFirstDifference(Reader& x, Reader& y) {
  Symbol sa = x.Next(), sb = y.Next();
  for (;;) {
    // A text that ends here ends its key, or goes on with the tie-break's
    // 0, below the first byte of anything else.
    if (sa == kEnd || sb == kEnd) return sa == sb ? kUndecided : sa == kEnd ? -1 : 1;
    if (!IsLetter(sa) || !IsLetter(sb)) {
      if (sa == sb) {
        sa = x.Next(), sb = y.Next();
        continue;
      }
      return CompareFirstKeyBytes<Fold>(sa, sb);
    }
    // Two words, read side by side as far as both go.
    std::uint8_t wa[kSyllableRoom + 1], wb[kSyllableRoom + 1];
    int na = 0, nb = 0;
    bool alike = true;
    int vowels = 0;
    do {
      const std::uint8_t ca = AsWeighed<Fold>(sa), cb = AsWeighed<Fold>(sb);
      if (alike && ca != cb && (!Compound || na == 0)) {
        const std::uint8_t ga = Codes.rank[Codes.toneless[ca]], gb = Codes.rank[Codes.toneless[cb]];
        if (ga != gb) return ga < gb ? -1 : 1;
      }
      alike = alike && ca == cb && WeighsAlike(ca, vowels);
      wa[na++] = ca;
      wb[nb++] = cb;
      sa = x.Next(), sb = y.Next();
    } while (na <= kSyllableRoom && IsLetter(sa) && IsLetter(sb));
    for (; na <= kSyllableRoom && IsLetter(sa); sa = x.Next()) wa[na++] = AsWeighed<Fold>(sa);
    for (; nb <= kSyllableRoom && IsLetter(sb); sb = y.Next()) wb[nb++] = AsWeighed<Fold>(sb);
    if (IsLetter(sa) || IsLetter(sb)) return kUndecided;  // longer than any syllable
    if (na == nb && CompareBytes(wa, wb, static_cast<std::size_t>(na)) == 0) continue;
    std::uint8_t ka[kSyllableRoom + 1 + 4], kb[kSyllableRoom + 1 + 4];
    bool moved = false;
    const auto la = static_cast<std::size_t>(PutWord<Compound>(ka, wa, na, moved) - ka);
    const auto lb = static_cast<std::size_t>(PutWord<Compound>(kb, wb, nb, moved) - kb);
    const int r = CompareBytes(ka, kb, la < lb ? la : lb);
    return r != 0 ? r : kUndecided;
  }
}

// Where the first characters that differ can be found without reading
// the texts from the point where reading starts afresh: past letters that
// two texts share inside a word and that weigh alike whatever the words
// are, letters without tones (WeighsAlike).
template <class Reader>
struct SharedRun;

template <>
struct SharedRun<VisciiReader> {
  // Returns how many of the n letters at p weigh alike, all or npos.
  static std::size_t Alike(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (Codes.tone[p[i]] != 0) return kNone;
    return n;
  }
  // Returns true when reading from at gives the character there as the
  // text gives it.
  static bool Whole(const std::uint8_t*, std::size_t, std::size_t) { return true; }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

template <>
struct SharedRun<Utf8Reader> {
  // Returns how many of the n bytes at p, shared inside a word (so no
  // ASCII non-letter among them), are whole letters without tones: n, or
  // less where the last character goes on past them; npos when one has a
  // tone, is a combining mark (which may give the letter before it one) or
  // is no letter of two bytes.
  static std::size_t Alike(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      const unsigned c = p[i];
      if (c < 0x80) {
        ++i;
        continue;
      }
      if (c < 0xC2 || c >= 0xE0 || c == 0xCC) return c >= 0xE0 && i + 3 > n ? i : kNone;
      if (i + 2 > n) return i;
      const int code = viet_unicode::ToViscii(char32_t{c & 0x1Fu} << 6 | (p[i + 1] & 0x3Fu));
      if ((p[i + 1] & 0xC0) != 0x80 || code < 0 || !IsLetter(static_cast<Symbol>(code)) || Codes.tone[code] != 0)
        return kNone;
      i += 2;
    }
    return n;
  }
  // A combining mark at at would join the letter before it.
  static bool Whole(const std::uint8_t* a, std::size_t aLength, std::size_t at) {
    return at >= aLength || a[at] != 0xCC;
  }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

// The comparison of two texts.  Equal texts are equal.  From the last
// point before their first difference where reading starts afresh, the
// keys are the keys of the texts from there on, and the first words or
// non-letters that differ there mostly decide.  When they do not, the
// keys are compared from that point, and from the start only when they
// end before they differ (where the tie-break may decide).
template <class Reader, bool Fold, bool Compound>
int CompareTexts(const std::uint8_t* a, std::size_t aLength, const std::uint8_t* b, std::size_t bLength) {
  const std::size_t d = CommonPrefix(a, b, aLength < bLength ? aLength : bLength);
  if (d == aLength && d == bLength) return 0;
  std::size_t from = d;
  while (from > 0 && !Restarts<Reader>(a[from - 1])) --from;
  // Inside a word, past shared letters that weigh alike, the first
  // letters that differ often decide: read them alone.  (At a fresh start
  // CompareFirstDifference's first step is that reading.)
  using Run = SharedRun<Reader>;
  const std::size_t alike = from == d || Compound ? Run::kNone : Run::Alike(a + from, d - from);
  if (alike != Run::kNone) {
    const std::size_t at = from + alike;
    if (Run::Whole(a, aLength, at) && Run::Whole(b, bLength, at)) {
      Reader xa(a + at, aLength - at), ya(b + at, bLength - at);
      const Symbol sa = xa.Next(), sb = ya.Next();
      // Where a word ends in one text, it may key a word end there.
      if (IsLetter(sa) && IsLetter(sb)) {
        const int r = CompareFirstKeyBytes<Fold>(sa, sb);
        if (r != 0) return r;
      }
    }
  }
  Reader x(a + from, aLength - from), y(b + from, bLength - from);
  const int first = CompareFirstDifference<Reader, Fold, Compound>(x, y);
  if (first != kUndecided) return first;
  if (from > 0) {
    const int r = ComparePieces<Reader, Fold, Compound, true>(a + from, aLength - from, b + from, bLength - from);
    if (r != kUndecided) return r;
  }
  return ComparePieces<Reader, Fold, Compound>(a, aLength, b, bLength);
}

template <class Reader>
int CompareAs(const std::uint8_t* a, std::size_t aLength, const std::uint8_t* b, std::size_t bLength, unsigned flags) {
  switch (flags & (VN_COLLATE_FOLD | VN_COLLATE_COMPOUND)) {
    case 0: return CompareTexts<Reader, false, false>(a, aLength, b, bLength);
    case VN_COLLATE_FOLD: return CompareTexts<Reader, true, false>(a, aLength, b, bLength);
    case VN_COLLATE_COMPOUND: return CompareTexts<Reader, false, true>(a, aLength, b, bLength);
    default: return CompareTexts<Reader, true, true>(a, aLength, b, bLength);
  }
}

}  // namespace

int VnCollationCompare(const char* a, std::size_t aLength, const char* b, std::size_t bLength,
                       VnTextEncoding encoding, unsigned flags) {
  const auto* x = reinterpret_cast<const std::uint8_t*>(a);
  const auto* y = reinterpret_cast<const std::uint8_t*>(b);
  return encoding == VN_TEXT_UTF8 ? CompareAs<Utf8Reader>(x, aLength, y, bLength, flags)
                                  : CompareAs<VisciiReader>(x, aLength, y, bLength, flags);
}
