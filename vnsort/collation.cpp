/*
 * Puts the library's collation key behind the KeyMaker interface: the factory translates encoding
 * and flags once, and each call passes them on with its text.
 */
#include "vnsort/collation.h"

#include "viet/collate.h"

namespace vnsort {
namespace {

class CollationKeyMaker final : public KeyMaker {
 public:
  CollationKeyMaker(VnTextEncoding encoding, unsigned flags) : encoding_(encoding), flags_(flags) {}

  std::size_t Bound(std::size_t length) const override { return VnCollationKeyBound(length); }

  std::size_t Make(const char* text, std::size_t length, std::uint8_t* key) const override {
    return VnCollationKey(text, length, encoding_, flags_, key);
  }

 private:
  VnTextEncoding encoding_;
  unsigned flags_;
};

}  // namespace

std::unique_ptr<KeyMaker> MakeCollationKeyMaker(Encoding encoding, unsigned flags) {
  // The flags are mapped bit by bit, so the two sets need not share values, and other bits are
  // dropped.
  unsigned library = 0;
  if (flags & KEY_FOLD) library |= VN_COLLATE_FOLD;
  if (flags & KEY_COMPOUND) library |= VN_COLLATE_COMPOUND;
  return std::make_unique<CollationKeyMaker>(encoding == ENCODING_VISCII ? VN_TEXT_VISCII : VN_TEXT_UTF8, library);
}

}  // namespace vnsort
