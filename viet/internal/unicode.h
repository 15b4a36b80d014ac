// The table behind VnUnicodeToViscii (unicode.h), internal to the library,
// for the readers that look up every character of a text: the VISCII code
// of a code point without a call.
#ifndef VIET_INTERNAL_UNICODE_H
#define VIET_INTERNAL_UNICODE_H

#include <cstdint>

namespace viet_unicode {

// Every VISCII letter lies below U+01B1 or in U+1EA0..U+1EF9.
inline constexpr char32_t LowEnd = 0x01B1;
inline constexpr char32_t HighStart = 0x1EA0, HighEnd = 0x1EFA;

// The VISCII code of each code point of the two ranges, -1 for none.
struct Reverse {
  std::int16_t low[LowEnd];
  std::int16_t high[HighEnd - HighStart];
};

extern const Reverse FromUnicode;

// Returns VnUnicodeToViscii(cp).
inline int ToViscii(char32_t cp) {
  if (cp < LowEnd) return FromUnicode.low[cp];
  if (cp - HighStart < HighEnd - HighStart) return FromUnicode.high[cp - HighStart];
  return -1;
}

}  // namespace viet_unicode

#endif  // VIET_INTERNAL_UNICODE_H
