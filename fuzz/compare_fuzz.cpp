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
// order is the comparison's; and a key begun from another string's mark
// is the key made afresh.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "tests/support/compare_model.h"
#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/internal/compare.h"
#include "viet/marks.h"
#include "viet/sortkey.h"
#include "viet/syllable.h"

namespace {

// An exact-size heap copy, terminator included, so that a read past the
// terminator lands outside the block.
std::unique_ptr<char[]> Copy(const std::uint8_t* bytes, std::size_t n) {
  std::unique_ptr<char[]> s(new char[n + 1]);
  if (n > 0) std::memcpy(s.get(), bytes, n);
  s[n] = '\0';
  return s;
}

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
  const void* nul = size > 0 ? std::memchr(data, 0, size) : nullptr;
  const std::size_t lengthA = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size;
  const std::uint8_t* restB = data + lengthA + (nul ? 1 : 0);
  const std::size_t restSize = size - lengthA - (nul ? 1 : 0);
  const void* nulB = restSize > 0 ? std::memchr(restB, 0, restSize) : nullptr;
  const std::size_t lengthB = nulB ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nulB) - restB) : restSize;

  const auto a = Copy(data, lengthA);
  const auto b = Copy(restB, lengthB);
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
    VnSortKeyRisk risksA[16];
    VnSortKeyRisk risksB[16];
    std::size_t countA = 0;
    std::size_t countB = 0;
    const std::size_t na = VnSortKeyWithRisks(a.get(), mode, keyA.data(), risksA, 16, &countA);
    const std::size_t nb = VnSortKeyWithRisks(b.get(), mode, keyB.data(), risksB, 16, &countB);
    if (na == VN_NO_SORT_KEY || nb == VN_NO_SORT_KEY) continue;
    FUZZ_CHECK(na <= keyA.size() && nb <= keyB.size() && countA <= 16 && countB <= 16);
    bool clear = true;
    for (std::size_t r = 0; r < countA; ++r)
      clear = clear && VnRiskClear(risksA[r], keyA.data(), b.get(), keyB.data(), nb, mode);
    for (std::size_t r = 0; r < countB; ++r)
      clear = clear && VnRiskClear(risksB[r], keyB.data(), a.get(), keyA.data(), na, mode);
    if (!clear) continue;
    keyA.resize(na);
    keyB.resize(nb);
    const int byKeys = keyA < keyB ? -1 : keyB < keyA ? 1 : 0;
    FUZZ_CHECK(byKeys == VnCompare(a.get(), b.get(), mode, 0));
  }

  // Keys built in part: where the two parts differ before the end of each
  // (or a part meets a whole key that is no beginning of it), and the
  // risks of each are clear against the other, the parts order the
  // strings; a part built on, a mark at a time, comes to the whole key.
  for (const unsigned mode : {0u, CASE_FOLD | CASE_TIEBREAK}) {
    std::vector<std::uint8_t> keyA(VnSortKeyBound(lengthA, mode) + 1);
    std::vector<std::uint8_t> keyB(VnSortKeyBound(lengthB, mode) + 1);
    VnSortKeyRisk risksA[16];
    VnSortKeyRisk risksB[16];
    std::size_t countA = 0;
    std::size_t countB = 0;
    VnSortKeyMark mark{};
    VnSortKeyMark endA{};
    VnSortKeyMark endB{};
    const std::size_t na = VnSortKeyPart(a.get(), mode, keyA.data(), risksA, 16, &countA, VnSortKeyMark{0, 0, 0}, 0,
                                         &mark, VnSortKeyReach{0, 1 + lengthB % 16}, &endA);
    const std::size_t nb = VnSortKeyPart(b.get(), mode, keyB.data(), risksB, 16, &countB, VnSortKeyMark{0, 0, 0}, 0,
                                         &mark, VnSortKeyReach{lengthA % 8, 1 + lengthA % 13}, &endB);
    if (na == VN_NO_SORT_KEY || nb == VN_NO_SORT_KEY) continue;
    FUZZ_CHECK(na < keyA.size() && nb < keyB.size());
    std::size_t d = 0;
    while (d < na && d < nb && keyA[d] == keyB[d]) ++d;
    const bool decided = (d < na || endA.text == 0) && (d < nb || endB.text == 0) && (d < na || d < nb);
    bool clear = true;
    for (std::size_t r = 0; r < countA; ++r)
      clear = clear && VnRiskClear(risksA[r], keyA.data(), b.get(), keyB.data(), nb, mode);
    for (std::size_t r = 0; r < countB; ++r)
      clear = clear && VnRiskClear(risksB[r], keyB.data(), a.get(), keyA.data(), na, mode);
    if (decided && clear) {
      const int byParts = d == na ? -1 : d == nb ? 1 : keyA[d] < keyB[d] ? -1 : 1;
      FUZZ_CHECK(byParts == VnCompare(a.get(), b.get(), mode, 0));
    }
    std::size_t n = na;
    std::size_t count = countA;
    while (n != VN_NO_SORT_KEY && endA.text != 0) {
      FUZZ_CHECK(endA.key == n && endA.risks == count && endA.text < lengthA);
      const VnSortKeyMark from = endA;
      n = VnSortKeyPart(a.get(), mode, keyA.data(), risksA, 16, &count, from, 0, &mark,
                        VnSortKeyReach{from.text + 1, from.key + 1}, &endA);
    }
    std::vector<std::uint8_t> whole(VnSortKeyBound(lengthA, mode) + 1);
    VnSortKeyRisk wholeRisks[16];
    std::size_t wholeCount = 0;
    const std::size_t nWhole = VnSortKeyWithRisks(a.get(), mode, whole.data(), wholeRisks, 16, &wholeCount);
    FUZZ_CHECK(n == nWhole);
    if (n != VN_NO_SORT_KEY) FUZZ_CHECK(std::memcmp(keyA.data(), whole.data(), n) == 0 && count == wholeCount);
  }

  // The key of b begun from the last mark a's key passed within what the
  // two share is b's key.
  for (const unsigned mode : {0u, CASE_FOLD | CASE_TIEBREAK}) {
    std::size_t shared = 0;
    while (shared < lengthA && shared < lengthB && a[shared] == b[shared]) ++shared;
    // One byte more than any key needs, so that even an empty key has a block.
    std::vector<std::uint8_t> work(VnSortKeyBound(lengthA > lengthB ? lengthA : lengthB, mode) + 1);
    VnSortKeyRisk risks[16];
    std::size_t count = 0;
    VnSortKeyMark mark{};
    VnSortKeyFrom(a.get(), mode, work.data(), risks, 16, &count, VnSortKeyMark{0, 0, 0}, shared, &mark);
    FUZZ_CHECK(mark.text <= shared && mark.key <= work.size() && mark.risks <= 16);
    VnSortKeyMark next{};
    const std::size_t nFrom = VnSortKeyFrom(b.get(), mode, work.data(), risks, 16, &count, mark, 0, &next);
    std::vector<std::uint8_t> fresh(VnSortKeyBound(lengthB, mode) + 1);
    VnSortKeyRisk freshRisks[16];
    std::size_t freshCount = 0;
    const std::size_t nFresh = VnSortKeyWithRisks(b.get(), mode, fresh.data(), freshRisks, 16, &freshCount);
    FUZZ_CHECK(nFrom == nFresh);
    if (nFresh == VN_NO_SORT_KEY) continue;
    FUZZ_CHECK(std::memcmp(work.data(), fresh.data(), nFresh) == 0 && count == freshCount);
    for (std::size_t r = 0; r < count; ++r)
      FUZZ_CHECK(risks[r].keyOffset == freshRisks[r].keyOffset && risks[r].textOffset == freshRisks[r].textOffset &&
                 risks[r].kind == freshRisks[r].kind && risks[r].value == freshRisks[r].value);
  }
  return 0;
}
