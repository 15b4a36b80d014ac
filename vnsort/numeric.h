// The key of -n: the number at the start of a field as bytes whose memcmp
// order is the numbers' order.
//
// The number is what a C-locale sort -n reads: blanks, an optional minus
// sign, decimal digits with an optional decimal point and more digits.  No
// digits at all reads as zero, and then only the blanks belong to the
// number.  Every form of one value has one key: 7, 07, 7.0 and 7. alike,
// -0 and 0 alike.  The key is self-delimiting, so that the key of the
// rest of the field can follow it (line_key.h).
//
// Layout: a class byte (1 negative, 2 zero, 3 positive), then for a
// number other than zero its decimal exponent e as 8 bytes big-endian
// offset by 2^63 (the value is 0.D x 10^e with D's first digit not 0), the
// digits of D each as its value plus 1, and a 0 byte.  A proper prefix of
// digits is the smaller magnitude (0.12 < 0.123), which the 0 byte makes
// come first.  A negative number's exponent, digits and end byte are
// complemented, which turns their order round.
#ifndef VNSORT_NUMERIC_H
#define VNSORT_NUMERIC_H

#include <cstddef>
#include <cstdint>

namespace vnsort {

// Returns the most bytes MakeNumericKey writes for a text of length bytes.
inline std::size_t NumericKeyBound(std::size_t length) { return length + 10; }

// Returns the length of the key of the number at the start of
// text[0..length), written at key (room for NumericKeyBound(length)), and
// sets consumed to the number of bytes the number took: its blanks, sign,
// digits and point.
std::size_t MakeNumericKey(const char* text, std::size_t length, std::uint8_t* key, std::size_t& consumed);

}  // namespace vnsort

#endif  // VNSORT_NUMERIC_H
