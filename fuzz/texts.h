// Two texts from one fuzz input, for the targets that compare texts the
// C way: the bytes up to the first NUL and those after it up to the next,
// each an exact-size heap copy with its terminator, so that a read past
// the terminator lands outside the block.
#ifndef FUZZ_TEXTS_H
#define FUZZ_TEXTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

struct TwoTexts {
  std::unique_ptr<char[]> a, b;
  std::size_t lengthA, lengthB;
};

inline std::unique_ptr<char[]> ExactCopy(const std::uint8_t* bytes, std::size_t n) {
  std::unique_ptr<char[]> s(new char[n + 1]);
  if (n > 0) std::memcpy(s.get(), bytes, n);
  s[n] = '\0';
  return s;
}

inline TwoTexts SplitAtNuls(const std::uint8_t* data, std::size_t size) {
  const void* nul = size > 0 ? std::memchr(data, 0, size) : nullptr;
  const std::size_t lengthA = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size;
  const std::uint8_t* restB = data + lengthA + (nul ? 1 : 0);
  const std::size_t restSize = size - lengthA - (nul ? 1 : 0);
  const void* nulB = restSize > 0 ? std::memchr(restB, 0, restSize) : nullptr;
  const std::size_t lengthB = nulB ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nulB) - restB) : restSize;
  return {ExactCopy(data, lengthA), ExactCopy(restB, lengthB), lengthA, lengthB};
}

#endif  // FUZZ_TEXTS_H
