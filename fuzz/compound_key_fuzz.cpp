// The key of the compound order (viet_sortkey::BuildSortKey with compound
// set) on two arbitrary strings, in both case modes the sort uses.  The
// input is the first string, a NUL, and the second string (up to the next
// NUL or the end).
//
// The laws checked: a key never runs past its bound, and a text without a
// key leaves no risks; where both strings have keys and the risks of each
// are clear against the other, the keys' byte order is that of VnCompare
// with the compound flag, equal keys for a result of 0; a key built in
// parts, each built on from where the last ended, is the key built whole;
// and a key begun from the other string's cut within what the two share is
// the key made afresh.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/texts.h"
#include "viet/compare.h"
#include "viet/internal/sortkey.h"
#include "viet/sortkey.h"

namespace {

using viet_sortkey::Cut;
using viet_sortkey::Reach;
using viet_sortkey::Result;
using viet_sortkey::Risk;

constexpr std::size_t kRiskRoom = 16;

struct Keyed {
  const char* text;
  std::vector<std::uint8_t> key;
  std::vector<Risk> risks;
  bool has;
};

Keyed KeyOf(const char* text, unsigned mode) {
  const std::size_t bound = viet_sortkey::KeyBound(std::strlen(text), mode, true);
  // Eight bytes of guard behind the bound.
  Keyed k{text, std::vector<std::uint8_t>(bound + 8, 0xA5), std::vector<Risk>(kRiskRoom), false};
  const Result built = viet_sortkey::BuildSortKey(
      {.text = text, .caseMode = mode, .key = k.key.data(), .risks = k.risks.data(), .riskRoom = kRiskRoom,
       .compound = true});
  for (std::size_t i = bound; i < bound + 8; ++i) FUZZ_CHECK(k.key[i] == 0xA5);
  if (built.length == VN_NO_SORT_KEY) {
    FUZZ_CHECK(built.risks == 0);
    return k;
  }
  FUZZ_CHECK(built.length <= bound);
  k.key.resize(built.length);
  k.risks.resize(built.risks);
  k.has = true;
  return k;
}

bool ClearAgainst(const Keyed& k, const Keyed& other, unsigned mode) {
  for (const Risk& risk : k.risks)
    if (!viet_sortkey::RiskClear(risk, k.key.data(), {other.text, other.key.data(), other.key.size()}, mode))
      return false;
  return true;
}

// Returns nothing; checks that text keyed in parts of reach bytes at a
// time comes to its whole key.
void CheckParts(const Keyed& whole, unsigned mode, std::size_t reach) {
  const std::size_t length = std::strlen(whole.text);
  std::vector<std::uint8_t> key(viet_sortkey::KeyBound(length, mode, true) + 8);
  std::vector<Risk> risks(kRiskRoom);
  Result built = viet_sortkey::BuildSortKeyPart(
      {.text = whole.text, .caseMode = mode, .key = key.data(), .risks = risks.data(), .riskRoom = kRiskRoom,
       .compound = true},
      Reach{0, reach});
  while (built.length != VN_NO_SORT_KEY && built.end.text != 0) {
    FUZZ_CHECK(built.end.key == built.length && built.end.risks == built.risks);
    built = viet_sortkey::BuildSortKeyPart({.text = whole.text,
                                            .caseMode = mode,
                                            .key = key.data(),
                                            .risks = risks.data(),
                                            .riskRoom = kRiskRoom,
                                            .from = built.end,
                                            .compound = true},
                                           Reach{0, built.end.key + reach});
  }
  FUZZ_CHECK((built.length != VN_NO_SORT_KEY) == whole.has);
  if (!whole.has) return;
  FUZZ_CHECK(built.length == whole.key.size() && std::memcmp(key.data(), whole.key.data(), built.length) == 0);
  FUZZ_CHECK(built.risks == whole.risks.size());
}

// Returns nothing; checks that b keyed from a's last cut within what the
// two share is b's key.
void CheckFromCut(const char* a, const Keyed& b, unsigned mode) {
  std::size_t shared = 0;
  while (a[shared] != '\0' && a[shared] == b.text[shared]) ++shared;
  const std::size_t length = std::strlen(a) + std::strlen(b.text);
  std::vector<std::uint8_t> key(viet_sortkey::KeyBound(length, mode, true) + 8);
  std::vector<Risk> risks(kRiskRoom);
  const Cut cut = viet_sortkey::BuildSortKey({.text = a,
                                              .caseMode = mode,
                                              .key = key.data(),
                                              .risks = risks.data(),
                                              .riskRoom = kRiskRoom,
                                              .cutWithin = shared,
                                              .compound = true})
                      .passed;
  FUZZ_CHECK(cut.text <= shared);
  const Result from = viet_sortkey::BuildSortKey({.text = b.text,
                                                  .caseMode = mode,
                                                  .key = key.data(),
                                                  .risks = risks.data(),
                                                  .riskRoom = kRiskRoom,
                                                  .from = cut,
                                                  .compound = true});
  FUZZ_CHECK((from.length != VN_NO_SORT_KEY) == b.has);
  if (!b.has) return;
  FUZZ_CHECK(from.length == b.key.size() && std::memcmp(key.data(), b.key.data(), from.length) == 0);
  FUZZ_CHECK(from.risks == b.risks.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TwoTexts texts = SplitAtNuls(data, size);
  const std::size_t lengthB = texts.lengthB;
  const auto& a = texts.a;
  const auto& b = texts.b;

  for (const unsigned mode : {0u, unsigned{CASE_FOLD | CASE_TIEBREAK}}) {
    const Keyed ka = KeyOf(a.get(), mode);
    const Keyed kb = KeyOf(b.get(), mode);
    CheckParts(ka, mode, 1 + lengthB % 24);
    CheckFromCut(a.get(), kb, mode);
    if (!ka.has || !kb.has) continue;
    if (!ClearAgainst(ka, kb, mode) || !ClearAgainst(kb, ka, mode)) continue;
    const int byKeys = ka.key < kb.key ? -1 : kb.key < ka.key ? 1 : 0;
    FUZZ_CHECK(byKeys == VnCompare(a.get(), b.get(), mode, 1));
  }
  return 0;
}
