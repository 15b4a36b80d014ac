// VnCompare on two arbitrary strings, in every case mode and with either
// compound flag.  The input is the first string, a NUL, and the second
// string (up to the next NUL or the end).
//
// The laws checked: the result is -1, 0 or 1; swapping the strings negates
// it; a string equals itself; gDepth is back at 0 after every call; the
// result is 0 exactly when the strings are equal byte for byte (after
// lower-casing in mode 1: mode 2 and 3 break such ties by case); and the
// tie-break modes agree with plain folding wherever folding alone decides;
// texts made ready by viet_compare::PrepareText compare exactly as they do; and
// every result is the one a model built from the syllable split and the
// base letters gives; and where both strings have sort keys (VnSortKey),
// or keys with risks that are clear against each other, the keys' byte
// order is the comparison's; and a key begun from another string's cut
// is the key made afresh.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/texts.h"
#include "tests/support/compare_model.h"
#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/internal/compare.h"
#include "viet/internal/sortkey.h"
#include "viet/marks.h"
#include "viet/sortkey.h"
#include "viet/syllable.h"

namespace {

using viet_sortkey::BuildSortKey;
using viet_sortkey::BuildSortKeyPart;
using viet_sortkey::Cut;
using viet_sortkey::Reach;
using viet_sortkey::Result;
using viet_sortkey::Risk;
using viet_sortkey::RiskClear;

bool EqualFolded(const char* a, const char* b) {
  std::size_t i = 0;
  for (; a[i] != '\0' && b[i] != '\0'; ++i) {
    if (VnToLower(a[i]) != VnToLower(b[i])) return false;
  }
  return a[i] == b[i];
}

// VnCompare, checked against the model, and the same comparison on keys
// made ready for a sort, which must agree with it.
int Compare(const char* a, const char* b, unsigned mode, int compound) {
  const int r = VnCompare(a, b, mode, compound);
  FUZZ_CHECK(gDepth == 0);
  FUZZ_CHECK(r == -1 || r == 0 || r == 1);
  bool syllableTie = false;  // two different syllables never tie
  FUZZ_CHECK(r == support::ModelCompare(a, b, mode, compound, 0, &syllableTie));
  FUZZ_CHECK(!syllableTie);
  const viet_compare::PreparedText readyA = viet_compare::PrepareText(a);
  const viet_compare::PreparedText readyB = viet_compare::PrepareText(b);
  FUZZ_CHECK(readyA.length == std::strlen(a) && readyB.length == std::strlen(b));
  FUZZ_CHECK(viet_compare::ComparePrepared(readyA, readyB, mode, compound) == r);
  FUZZ_CHECK(gDepth == 0);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TwoTexts texts = SplitAtNuls(data, size);
  const std::size_t lengthA = texts.lengthA, lengthB = texts.lengthB;
  const auto& a = texts.a;
  const auto& b = texts.b;
  const bool identical = std::strcmp(a.get(), b.get()) == 0;
  const bool folded = EqualFolded(a.get(), b.get());

  for (int compound = 0; compound <= 1; ++compound) {
    int byMode[4];
    for (unsigned mode = 0; mode <= 3; ++mode) {
      const int r = Compare(a.get(), b.get(), mode, compound);
      FUZZ_CHECK(Compare(b.get(), a.get(), mode, compound) == -r);
      FUZZ_CHECK(Compare(a.get(), a.get(), mode, compound) == 0);
      FUZZ_CHECK((r == 0) == (mode == 1 ? folded : identical));
      byMode[mode] = r;
    }
    // Every nonzero mode folds; the tie-break only acts on a tie.
    if (byMode[1] != 0) {
      FUZZ_CHECK(byMode[2] == byMode[1]);
      FUZZ_CHECK(byMode[3] == byMode[1]);
    }
    FUZZ_CHECK(byMode[2] == byMode[3]);
  }

  for (const unsigned mode : {0u, CASE_FOLD | CASE_TIEBREAK}) {
    std::vector<std::uint8_t> keyA(VnSortKeyBound(lengthA, mode));
    std::vector<std::uint8_t> keyB(VnSortKeyBound(lengthB, mode));
    const std::size_t na = VnSortKey(a.get(), mode, keyA.data());
    const std::size_t nb = VnSortKey(b.get(), mode, keyB.data());
    if (na == VN_NO_SORT_KEY || nb == VN_NO_SORT_KEY) continue;
    FUZZ_CHECK(na <= keyA.size() && nb <= keyB.size());
    keyA.resize(na);
    keyB.resize(nb);
    const int byKeys = keyA < keyB ? -1 : keyB < keyA ? 1 : 0;
    FUZZ_CHECK(byKeys == VnCompare(a.get(), b.get(), mode, 0));
  }

  // Keys with risks: where every risk of each string is clear against the
  // other, the keys order the strings too; without risks they are
  // VnSortKey's.
  for (const unsigned mode : {0u, CASE_FOLD | CASE_TIEBREAK}) {
    std::vector<std::uint8_t> keyA(VnSortKeyBound(lengthA, mode));
    std::vector<std::uint8_t> keyB(VnSortKeyBound(lengthB, mode));
    Risk risksA[16];
    Risk risksB[16];
    const Result builtA =
        BuildSortKey({.text = a.get(), .caseMode = mode, .key = keyA.data(), .risks = risksA, .riskRoom = 16});
    const Result builtB =
        BuildSortKey({.text = b.get(), .caseMode = mode, .key = keyB.data(), .risks = risksB, .riskRoom = 16});
    const std::size_t na = builtA.length;
    const std::size_t nb = builtB.length;
    if (na == VN_NO_SORT_KEY || nb == VN_NO_SORT_KEY) continue;
    FUZZ_CHECK(na <= keyA.size() && nb <= keyB.size() && builtA.risks <= 16 && builtB.risks <= 16);
    bool clear = true;
    for (std::size_t r = 0; r < builtA.risks; ++r)
      clear = clear && RiskClear(risksA[r], keyA.data(), {b.get(), keyB.data(), nb}, mode);
    for (std::size_t r = 0; r < builtB.risks; ++r)
      clear = clear && RiskClear(risksB[r], keyB.data(), {a.get(), keyA.data(), na}, mode);
    if (!clear) continue;
    keyA.resize(na);
    keyB.resize(nb);
    const int byKeys = keyA < keyB ? -1 : keyB < keyA ? 1 : 0;
    FUZZ_CHECK(byKeys == VnCompare(a.get(), b.get(), mode, 0));
  }

  // Keys built in part: where the two parts differ before the end of each
  // (or a part meets a whole key that is no beginning of it), and the
  // risks of each are clear against the other, the parts order the
  // strings; a part built on, a cut at a time, comes to the whole key.
  for (const unsigned mode : {0u, CASE_FOLD | CASE_TIEBREAK}) {
    std::vector<std::uint8_t> keyA(VnSortKeyBound(lengthA, mode) + 1);
    std::vector<std::uint8_t> keyB(VnSortKeyBound(lengthB, mode) + 1);
    Risk risksA[16];
    Risk risksB[16];
    const Result partA =
        BuildSortKeyPart({.text = a.get(), .caseMode = mode, .key = keyA.data(), .risks = risksA, .riskRoom = 16},
                         Reach{0, 1 + lengthB % 16});
    const Result partB =
        BuildSortKeyPart({.text = b.get(), .caseMode = mode, .key = keyB.data(), .risks = risksB, .riskRoom = 16},
                         Reach{lengthA % 8, 1 + lengthA % 13});
    const std::size_t na = partA.length;
    const std::size_t nb = partB.length;
    const std::size_t countA = partA.risks;
    const std::size_t countB = partB.risks;
    Cut endA = partA.end;
    const Cut endB = partB.end;
    if (na == VN_NO_SORT_KEY || nb == VN_NO_SORT_KEY) continue;
    FUZZ_CHECK(na < keyA.size() && nb < keyB.size());
    std::size_t d = 0;
    while (d < na && d < nb && keyA[d] == keyB[d]) ++d;
    const bool decided = (d < na || endA.text == 0) && (d < nb || endB.text == 0) && (d < na || d < nb);
    bool clear = true;
    for (std::size_t r = 0; r < countA; ++r)
      clear = clear && RiskClear(risksA[r], keyA.data(), {b.get(), keyB.data(), nb}, mode);
    for (std::size_t r = 0; r < countB; ++r)
      clear = clear && RiskClear(risksB[r], keyB.data(), {a.get(), keyA.data(), na}, mode);
    if (decided && clear) {
      const int byParts = d == na ? -1 : d == nb ? 1 : keyA[d] < keyB[d] ? -1 : 1;
      FUZZ_CHECK(byParts == VnCompare(a.get(), b.get(), mode, 0));
    }
    std::size_t n = na;
    std::size_t count = countA;
    while (n != VN_NO_SORT_KEY && endA.text != 0) {
      FUZZ_CHECK(endA.key == n && endA.risks == count && endA.text < lengthA);
      const Cut from = endA;
      const Result on = BuildSortKeyPart(
          {.text = a.get(), .caseMode = mode, .key = keyA.data(), .risks = risksA, .riskRoom = 16, .from = from},
          Reach{from.text + 1, from.key + 1});
      n = on.length;
      count = on.risks;
      endA = on.end;
    }
    std::vector<std::uint8_t> whole(VnSortKeyBound(lengthA, mode) + 1);
    Risk wholeRisks[16];
    const Result wholeKey =
        BuildSortKey({.text = a.get(), .caseMode = mode, .key = whole.data(), .risks = wholeRisks, .riskRoom = 16});
    FUZZ_CHECK(n == wholeKey.length);
    if (n != VN_NO_SORT_KEY) FUZZ_CHECK(std::memcmp(keyA.data(), whole.data(), n) == 0 && count == wholeKey.risks);
  }

  // The key of b begun from the last cut a's key passed within what the
  // two share is b's key.
  for (const unsigned mode : {0u, CASE_FOLD | CASE_TIEBREAK}) {
    std::size_t shared = 0;
    while (shared < lengthA && shared < lengthB && a[shared] == b[shared]) ++shared;
    // One byte more than any key needs, so that even an empty key has a block.
    std::vector<std::uint8_t> work(VnSortKeyBound(lengthA > lengthB ? lengthA : lengthB, mode) + 1);
    Risk risks[16];
    const Cut cut = BuildSortKey({.text = a.get(),
                                  .caseMode = mode,
                                  .key = work.data(),
                                  .risks = risks,
                                  .riskRoom = 16,
                                  .cutWithin = shared})
                        .passed;
    FUZZ_CHECK(cut.text <= shared && cut.key <= work.size() && cut.risks <= 16);
    const Result from = BuildSortKey(
        {.text = b.get(), .caseMode = mode, .key = work.data(), .risks = risks, .riskRoom = 16, .from = cut});
    const std::size_t nFrom = from.length;
    const std::size_t count = from.risks;
    std::vector<std::uint8_t> fresh(VnSortKeyBound(lengthB, mode) + 1);
    Risk freshRisks[16];
    const Result freshKey =
        BuildSortKey({.text = b.get(), .caseMode = mode, .key = fresh.data(), .risks = freshRisks, .riskRoom = 16});
    const std::size_t nFresh = freshKey.length;
    FUZZ_CHECK(nFrom == nFresh);
    if (nFresh == VN_NO_SORT_KEY) continue;
    FUZZ_CHECK(std::memcmp(work.data(), fresh.data(), nFresh) == 0 && count == freshKey.risks);
    for (std::size_t r = 0; r < count; ++r)
      FUZZ_CHECK(risks[r].keyOffset == freshRisks[r].keyOffset && risks[r].textOffset == freshRisks[r].textOffset &&
                 risks[r].kind == freshRisks[r].kind && risks[r].value == freshRisks[r].value);
  }
  return 0;
}
