// A line as the sort holds it, and the order of two lines.
//
// A record points at its line (without the line end) and at its line key
// (line_key.h), and keeps the key's first eight bytes as a big-endian
// number, so that most comparisons are one integer comparison.
#ifndef VNSORT_RECORD_H
#define VNSORT_RECORD_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vnsort {

struct Record {
  std::uint64_t prefix;  // key bytes 0..7, big-endian, 0 beyond the key's end
  const std::uint8_t* key;
  const char* line;
  std::size_t keyLength;
  std::size_t lineLength;
};

// Returns the first eight bytes of key[0..length) as a big-endian number,
// the missing ones 0.
inline std::uint64_t KeyPrefix(const std::uint8_t* key, std::size_t length) {
  if (length >= 8 && std::endian::native == std::endian::little) {
    std::uint64_t value;
    std::memcpy(&value, key, 8);
    return __builtin_bswap64(value);
  }
  std::uint8_t bytes[8] = {};
  if (length > 0) std::memcpy(bytes, key, length < 8 ? length : 8);
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

// Returns <0, 0 or >0 as a[0..an) sorts before, with or after b[0..bn)
// bytewise, a proper prefix first.
inline int CompareBytes(const void* a, std::size_t an, const void* b, std::size_t bn) {
  const std::size_t n = an < bn ? an : bn;
  if (n > 0) {
    const int c = std::memcmp(a, b, n);
    if (c != 0) return c;
  }
  return an < bn ? -1 : an > bn ? 1 : 0;
}

// Returns <0, 0 or >0 as the key of a sorts before, with or after that of b.
inline int CompareKeys(const Record& a, const Record& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  // Equal prefixes: the first eight bytes agree as far as the shorter key
  // goes, and a key shorter than eight bytes is padded with 0, which sorts
  // it first as a proper prefix must.
  const std::size_t n = a.keyLength < b.keyLength ? a.keyLength : b.keyLength;
  if (n > 8) {
    const int c = std::memcmp(a.key + 8, b.key + 8, n - 8);
    if (c != 0) return c;
  }
  return a.keyLength < b.keyLength ? -1 : a.keyLength > b.keyLength ? 1 : 0;
}

// The order of records: by key (turned round for a single reversed key
// kept raw), then, unless -s or -u asks to keep ties as they came, by the
// whole line's bytes, turned round under a global -r.
struct Order {
  bool reverseKeys = false;
  bool lastResort = true;
  bool reverseLastResort = false;

  // Returns <0, 0 or >0 as a sorts before, with or after b.
  int Compare(const Record& a, const Record& b) const {
    int c = CompareKeys(a, b);
    if (c != 0) return reverseKeys ? -c : c;
    if (!lastResort) return 0;
    c = CompareBytes(a.line, a.lineLength, b.line, b.lineLength);
    return reverseLastResort ? -c : c;
  }

  bool Less(const Record& a, const Record& b) const { return Compare(a, b) < 0; }

  // Returns true when a and b have equal keys: what -u drops.
  static bool SameKey(const Record& a, const Record& b) { return CompareKeys(a, b) == 0; }
};

}  // namespace vnsort

#endif  // VNSORT_RECORD_H
