#include "vnsort/numeric.h"

#include "vnsort/characters.h"

namespace vnsort {
namespace {

constexpr std::uint8_t NUMBER_NEGATIVE = 1;
constexpr std::uint8_t NUMBER_ZERO = 2;
constexpr std::uint8_t NUMBER_POSITIVE = 3;

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

std::size_t MakeNumericKey(const char* text, std::size_t length, std::uint8_t* key, std::size_t& consumed) {
  std::size_t i = 0;
  while (i < length && IsBlank(text[i])) ++i;
  const std::size_t afterBlanks = i;
  const bool negative = i < length && text[i] == '-';
  if (negative) ++i;
  const std::size_t intStart = i;
  while (i < length && IsDigit(text[i])) ++i;
  const std::size_t intEnd = i;
  std::size_t fracStart = i, fracEnd = i;
  if (i < length && text[i] == '.') {
    fracStart = ++i;
    while (i < length && IsDigit(text[i])) ++i;
    fracEnd = i;
  }
  if (intEnd == intStart && fracEnd == fracStart) {
    // No digits: zero, and the sign or point is left to the rest.
    consumed = afterBlanks;
    key[0] = NUMBER_ZERO;
    return 1;
  }
  consumed = i;

  // The significant digits: from the first nonzero one to the last.
  std::size_t first = intStart;
  while (first < intEnd && text[first] == '0') ++first;
  long long exponent;
  const char* digits;
  std::size_t count;
  std::size_t fracFirst = fracStart;
  while (fracEnd > fracStart && text[fracEnd - 1] == '0') --fracEnd;
  if (first < intEnd) {
    exponent = static_cast<long long>(intEnd - first);
    digits = text + first;
    count = intEnd - first;
  } else {
    while (fracFirst < fracEnd && text[fracFirst] == '0') ++fracFirst;
    if (fracFirst == fracEnd) {
      key[0] = NUMBER_ZERO;
      return 1;
    }
    exponent = -static_cast<long long>(fracFirst - fracStart);
    digits = nullptr;
    count = 0;
  }

  const std::uint8_t flip = negative ? 0xFF : 0x00;
  std::size_t n = 0;
  key[n++] = negative ? NUMBER_NEGATIVE : NUMBER_POSITIVE;
  const std::uint64_t biased = static_cast<std::uint64_t>(exponent) + (std::uint64_t{1} << 63);
  for (int shift = 56; shift >= 0; shift -= 8)
    key[n++] = static_cast<std::uint8_t>((biased >> shift) & 0xFF) ^ flip;
  // The integer digits (when there are significant ones), then the
  // fraction's; trailing zeros of the whole run are dropped, so 10 and 1
  // differ only by the exponent.
  std::size_t intDigits = count;
  std::size_t fracDigits = fracEnd - (digits ? fracStart : fracFirst);
  const char* frac = text + (digits ? fracStart : fracFirst);
  if (fracDigits == 0)
    while (intDigits > 0 && digits[intDigits - 1] == '0') --intDigits;
  for (std::size_t k = 0; k < intDigits; ++k) key[n++] = static_cast<std::uint8_t>(digits[k] - '0' + 1) ^ flip;
  for (std::size_t k = 0; k < fracDigits; ++k) key[n++] = static_cast<std::uint8_t>(frac[k] - '0' + 1) ^ flip;
  key[n++] = flip;
  return n;
}

}  // namespace vnsort
