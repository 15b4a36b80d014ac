// The key maker: the one place where vnsort learns an order.
//
// Everything else in vnsort (fields, numbers, blanks, reversal, the sort,
// the merge, the check) works on byte strings that a key maker writes for
// a stretch of text, and compares them with memcmp, a proper prefix first.
// The command's own maker is the Vietnamese collation key of the library
// (collation.cpp); the byte maker (byte_key.h) keeps the text's own bytes,
// which lets the engine be held to a byte-order sort.
#ifndef VNSORT_KEY_MAKER_H
#define VNSORT_KEY_MAKER_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vnsort {

// How the input's bytes are read as characters.  Input and output are the
// same bytes either way: the encoding only says what a character, a letter
// and the collation key of a text are.
enum Encoding { ENCODING_UTF8, ENCODING_VISCII };

// Flags of a key maker.
inline constexpr unsigned KEY_FOLD = 1;      // -f: case folded (capitals first among texts equal when folded)
inline constexpr unsigned KEY_COMPOUND = 2;  // --compound: leading consonant clusters as whole letters

class KeyMaker {
 public:
  virtual ~KeyMaker() = default;

  // Returns the most bytes Make can write for a text of length bytes; it
  // grows linearly with length.
  virtual std::size_t Bound(std::size_t length) const = 0;

  // Returns the length of the key of text[0..length) written at key, which
  // has room for Bound(length) bytes.  NUL bytes are text like any other.
  // Two keys compared with memcmp, a proper prefix first, give the order.
  virtual std::size_t Make(const char* text, std::size_t length, std::uint8_t* key) const = 0;
};

// Returns a key maker for texts in encoding under the KEY_ flags.
using KeyMakerFactory = std::unique_ptr<KeyMaker> (*)(Encoding encoding, unsigned flags);

}  // namespace vnsort

#endif  // VNSORT_KEY_MAKER_H
