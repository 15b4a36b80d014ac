#include "vnsort/line_key.h"

#include "vnsort/characters.h"
#include "vnsort/numeric.h"

namespace vnsort {

LineKey::LineKey(const KeyPlan& plan, KeyMakerFactory factory) : plan_(plan) {
  if (plan_.parts.empty()) plan_.parts.push_back(KeyPart{});
  for (const KeyPart& part : plan_.parts) {
    const unsigned flags = part.flags & (KEY_FOLD | KEY_COMPOUND);
    if (!makers_[flags]) makers_[flags] = factory(plan_.encoding, flags);
  }
  const bool single = plan_.parts.size() == 1;
  raw_ = single && (!plan_.parts[0].reverse || !plan_.keyCarriesReverse);
  reversedCompare_ = raw_ && plan_.parts[0].reverse;
}

std::size_t LineKey::PartBound(const KeyPart& part, std::size_t length) const {
  const KeyMaker& maker = *makers_[part.flags & (KEY_FOLD | KEY_COMPOUND)];
  return maker.Bound(length) + (part.numeric ? NumericKeyBound(length) : 0);
}

std::size_t LineKey::Bound(std::size_t length) const {
  std::size_t total = 0;
  for (const KeyPart& part : plan_.parts) {
    const std::size_t raw = PartBound(part, length);
    // Encoded, a part takes at most twice its bytes and its end; it is made
    // raw behind that room first (see Make).
    total += raw_ ? raw : 2 * raw + 2 + raw;
  }
  return total;
}

std::size_t LineKey::MakePart(const KeyPart& part, const char* line, std::size_t length, std::uint8_t* key) const {
  Span span;
  if (part.whole) {
    span.begin = plan_.anchor.column > 1 || plan_.anchor.word != 0
                     ? LocateAnchor(line, length, plan_.anchor, plan_.encoding)
                     : 0;
    if (part.skipBlanks)
      while (span.begin < length && IsBlank(line[span.begin])) ++span.begin;
    span.end = length;
  } else {
    span = LocateField(line, length, part.field, plan_.separator, plan_.encoding);
  }
  std::size_t n = 0;
  if (part.numeric) {
    std::size_t consumed = 0;
    n = MakeNumericKey(line + span.begin, span.end - span.begin, key, consumed);
    span.begin += consumed;
  }
  const KeyMaker& maker = *makers_[part.flags & (KEY_FOLD | KEY_COMPOUND)];
  return n + maker.Make(line + span.begin, span.end - span.begin, key + n);
}

std::size_t LineKey::Make(const char* line, std::size_t length, std::uint8_t* key) const {
  if (raw_) return MakePart(plan_.parts[0], line, length, key);
  std::size_t n = 0;
  for (const KeyPart& part : plan_.parts) {
    // The part key is made at key + n + room, then encoded forwards to
    // key + n: the i-th byte read lies at room + i and is written at most
    // at 2i + 1, so the writes never overtake the reads.
    const std::size_t room = 2 * PartBound(part, length) + 2;
    std::uint8_t* raw = key + n + room;
    const std::size_t size = MakePart(part, line, length, raw);
    const std::uint8_t flip = part.reverse ? 0xFF : 0x00;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint8_t byte = raw[i];
      key[n++] = byte ^ flip;
      if (byte == 0) key[n++] = 1 ^ flip;
    }
    key[n++] = flip;
    key[n++] = flip;
  }
  return n;
}

}  // namespace vnsort
