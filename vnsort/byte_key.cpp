/*
 * Builds a key by copying the text's bytes, with a to z raised to capitals when folding, so a key
 * is exactly as long as its text.
 */
#include "vnsort/byte_key.h"

#include <cstring>

namespace vnsort {
namespace {

class ByteKeyMaker final : public KeyMaker {
 public:
  explicit ByteKeyMaker(bool fold) : fold_(fold) {}

  std::size_t Bound(std::size_t length) const override { return length; }

  std::size_t Make(const char* text, std::size_t length, std::uint8_t* key) const override {
    if (!fold_) {
      // An empty text may come with a null pointer, which memcpy does not accept even for zero
      // bytes.
      if (length > 0) std::memcpy(key, text, length);
      return length;
    }
    for (std::size_t i = 0; i < length; ++i) {
      const auto ch = static_cast<unsigned char>(text[i]);
      key[i] = ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
    }
    return length;
  }

 private:
  bool fold_;
};

}  // namespace

std::unique_ptr<KeyMaker> MakeByteKeyMaker(Encoding, unsigned flags) {
  return std::make_unique<ByteKeyMaker>((flags & KEY_FOLD) != 0);
}

}  // namespace vnsort
