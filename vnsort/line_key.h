// The key of a whole line: the keys of its key parts, one after the other.
//
// Glossary:
//   key part   one -k (or, without -k, the line from the key start of
//              --column and --word to its end) with the modifiers that
//              apply to it: b, f, n, r.
//   part key   the bytes a key maker writes for the part's span, after
//              the key of the number at its start under n.
//   line key   what the sort compares: with one key part in ascending
//              order, its part key itself (raw); otherwise each part key
//              encoded so that the parts cannot run into each other: every
//              0 byte written 0 1, the part ended by 0 0, and all of it
//              complemented under r, which turns the part's order round,
//              a proper prefix coming last.
#ifndef VNSORT_LINE_KEY_H
#define VNSORT_LINE_KEY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vnsort/fields.h"
#include "vnsort/key_maker.h"

namespace vnsort {

struct KeyPart {
  bool whole = true;  // no -k: from the anchor (or the line's start) to the end
  FieldSpec field;    // the field of a -k, when not whole
  bool numeric = false;
  bool reverse = false;
  unsigned flags = 0;  // KEY_FOLD, KEY_COMPOUND
  bool skipBlanks = false;  // whole: blanks at the key's start skipped
};

struct KeyPlan {
  std::vector<KeyPart> parts;  // at least one
  Separator separator;
  Anchor anchor;  // for a whole part
  Encoding encoding = ENCODING_UTF8;
  // true: a reversed part is encoded even when it is the only one, so that
  // the key alone carries the order (for --key-dump); false: a single
  // reversed part is raw and the caller reverses the comparison.
  bool keyCarriesReverse = true;
};

class LineKey {
 public:
  // Builds the key makers the plan's parts need from factory.
  LineKey(const KeyPlan& plan, KeyMakerFactory factory);

  // Returns the most bytes Make writes for a line of length bytes.
  std::size_t Bound(std::size_t length) const;

  // Returns the length of the key of line[0..length) written at key, which
  // has room for Bound(length) bytes.
  std::size_t Make(const char* line, std::size_t length, std::uint8_t* key) const;

  // Returns true when the comparison of two keys is to be turned round
  // (a single reversed part kept raw).
  bool ReversedCompare() const { return reversedCompare_; }

 private:
  std::size_t PartBound(const KeyPart& part, std::size_t length) const;
  std::size_t MakePart(const KeyPart& part, const char* line, std::size_t length, std::uint8_t* key) const;

  KeyPlan plan_;
  bool raw_ = true;
  bool reversedCompare_ = false;
  std::unique_ptr<KeyMaker> makers_[4];  // by flags
};

}  // namespace vnsort

#endif  // VNSORT_LINE_KEY_H
