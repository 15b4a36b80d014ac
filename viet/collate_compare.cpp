#include <cstring>

#include "viet/collate.h"
#include "viet/internal/collate.h"

namespace {

using namespace viet_collate;

// The key of a text made a piece at a time, as far as it is read: the
// same bytes, in the same order, as Collate writes whole.  A piece is what
// BuildKey writes in one step: a non-letter, a word, or a letter of a word
// longer than any syllable; after the key's own bytes come the tie-break
// and the text as stored, when the key has them.
template <class Reader, bool Fold, bool Compound>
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
        const std::uint8_t c = Fold ? Codes.lower[s_] : static_cast<std::uint8_t>(s_);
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
      if (!Fold && !moved_) {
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
      word[n++] = Fold ? Codes.lower[s_] : static_cast<std::uint8_t>(s_);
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

template <class Reader, bool Fold, bool Compound>
int ComparePieces(const std::uint8_t* a, std::size_t aLength, const std::uint8_t* b, std::size_t bLength) {
  KeyPieces<Reader, Fold, Compound> x(a, aLength), y(b, bLength);
  const std::uint8_t* pa;
  const std::uint8_t* pb;
  std::size_t na = x.Next(pa), nb = y.Next(pb);
  for (;;) {
    if (na == 0 || nb == 0) return na == nb ? 0 : na == 0 ? -1 : 1;
    const std::size_t n = na < nb ? na : nb;
    const int r = std::memcmp(pa, pb, n);
    if (r != 0) return r < 0 ? -1 : 1;
    pa += n, pb += n, na -= n, nb -= n;
    if (na == 0) na = x.Next(pa);
    if (nb == 0) nb = y.Next(pb);
  }
}

template <class Reader>
int CompareAs(const std::uint8_t* a, std::size_t aLength, const std::uint8_t* b, std::size_t bLength, unsigned flags) {
  switch (flags & (VN_COLLATE_FOLD | VN_COLLATE_COMPOUND)) {
    case 0: return ComparePieces<Reader, false, false>(a, aLength, b, bLength);
    case VN_COLLATE_FOLD: return ComparePieces<Reader, true, false>(a, aLength, b, bLength);
    case VN_COLLATE_COMPOUND: return ComparePieces<Reader, false, true>(a, aLength, b, bLength);
    default: return ComparePieces<Reader, true, true>(a, aLength, b, bLength);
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
