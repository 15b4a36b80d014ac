#include "sort/engine/sort_keys.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "sort/engine/cpu.h"
#include "sort/engine/simd.h"
#include "sort/options.h"
#include "viet/internal/sortkey.h"
#include "viet/sortkey.h"

namespace engine {

namespace {

// The cuts known of a line's key (viet_sortkey::Cut), for the next line to
// start its key from.  The key builder gives the last cut it passes within
// the text the next line shares; when it starts behind that, it gives
// none, but a line's cuts within what it shares with the line before are
// the other's cuts too: so the cuts of the lines before are kept, as far
// as each next line shares them.  Those left, when too many, are the
// latest, the ones worth most.
class KnownCuts {
 public:
  // Returns the latest cut known of the line before that has at most
  // room risks before it, or the zero cut.
  viet_sortkey::Cut Top(std::size_t room) {
    while (count_ > 0 && cuts_[count_ - 1].risks > room) --count_;
    return count_ > 0 ? cuts_[count_ - 1] : viet_sortkey::Cut{0, 0, 0};
  }

  // Returns nothing; keeps the cuts of a line whose key builder gave
  // passed (the zero cut for none), for a next line that shares its
  // first shared bytes.
  void Next(const viet_sortkey::Cut& passed, std::size_t shared) {
    if (shared == 0) {  // most lines part from the next at once
      count_ = 0;
      return;
    }
    while (count_ > 0 && cuts_[count_ - 1].text > shared) --count_;
    if (passed.text == 0 || (count_ > 0 && passed.text <= cuts_[count_ - 1].text)) return;
    if (count_ == kKept) {
      std::memmove(cuts_, cuts_ + 1, (kKept - 1) * sizeof *cuts_);
      --count_;
    }
    cuts_[count_++] = passed;
  }

 private:
  static constexpr int kKept = 8;
  viet_sortkey::Cut cuts_[kKept];
  int count_ = 0;
};

// Lines whose key texts are the same, common in real text (a heading or a
// licence repeated, a word list with repeats), have the same sort key: a
// line whose key text an earlier line of the pass has takes that line's
// key instead of building its own.  The earlier texts are found by a hash
// of the whole text in a table of line numbers (BuildingTables), with
// each line's hash kept beside the line.  The table is small, as a pass
// touches all of it: a page first touched costs more than its work.  A
// full pass of different texts fills it to three quarters at most, and
// only when one line in sixteen has a twin (BuildSortKeys).
static_assert(LINE_TABLE_SLOTS < 1 << kMostSeenBits, "the table of texts always has a free slot");

// Returns the size of the table of texts seen that a pass of count lines
// uses, as the bits of a slot's number.
int SeenBits(int count) {
  const int bits = static_cast<int>(std::bit_width(static_cast<unsigned>(2 * count)));
  return bits < 6 ? 6 : bits > kMostSeenBits ? kMostSeenBits : bits;
}

// Returns a hash of the n bytes at text, eight at a time and then the
// eight that end them when there are eight, the earlier ones read again.
constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
// A shorter text's bytes are read in loads that may overlap, each shifted
// to its place (on a little-endian machine, the value a copy of the n
// bytes gives), without the call that a copy of a length unknown here
// costs.
inline std::uint64_t TailOf(const std::uint8_t* text, std::size_t n) {
  std::uint64_t tail;
  if (n >= 8) {
    std::memcpy(&tail, text + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, text, 4);
    std::memcpy(&last, text + n - 4, 4);
    tail = first | std::uint64_t{last} << 8 * (n - 4);
  } else if (n > 0) {
    tail = text[0] | std::uint64_t{text[n / 2]} << 8 * (n / 2) | std::uint64_t{text[n - 1]} << 8 * (n - 1);
  } else {
    tail = 0;
  }
  return tail;
}
std::uint64_t TextHashPlain(const std::uint8_t* text, std::size_t n) {
  std::uint64_t hash = n * kMix;
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, text + i, 8);
    hash = (hash ^ bytes) * kMix;
    hash ^= hash >> 29;
  }
  return (hash ^ TailOf(text, n)) * kMix;
}
#if defined(__x86_64__) && defined(__GNUC__)
// The same with the processor's CRC-32C, where it has it (SSE4.2): one
// instruction for eight bytes, written out so that it is inlined into
// code built for any x86-64.  The product spreads the CRC's 32 bits over
// the high bits, which choose a slot; the low 32 tell the CRC apart.
inline std::uint64_t Crc(std::uint64_t crc, std::uint64_t bytes) {
  asm("crc32q %1, %0" : "+r"(crc) : "rm"(bytes));
  return crc;
}
inline std::uint64_t TextHashCrc(const std::uint8_t* text, std::size_t n) {
  std::uint64_t crc = n;
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, text + i, 8);
    crc = Crc(crc, bytes);
  }
  return Crc(crc, TailOf(text, n)) * kMix;
}
inline std::uint64_t TextHash(const std::uint8_t* text, std::size_t n) {
  return gHasCrc32c ? TextHashCrc(text, n) : TextHashPlain(text, n);
}
#else
inline std::uint64_t TextHash(const std::uint8_t* text, std::size_t n) { return TextHashPlain(text, n); }
#endif

// Returns an earlier line of the pass whose key text is that of line, or
// -1 after noting line as the first with its text in tables, whose table
// of texts seen has seenBits bits.
int EarlierTwin(KeyTexts texts, BuildingTables& tables, int line, int seenBits) {
  const KeyText key = texts[line];
  const std::uint64_t hash = TextHash(reinterpret_cast<const std::uint8_t*>(key.text), key.length);
  const auto mark = static_cast<std::uint32_t>(hash);
  const std::uint32_t mask = (1u << seenBits) - 1;
  for (auto at = static_cast<std::uint32_t>(hash >> (64 - seenBits));; at = (at + 1) & mask) {
    const int seen = tables.seen[at] - 1;
    if (seen < 0) {
      tables.seen[at] = static_cast<std::uint16_t>(line + 1);
      tables.seenHash[line] = mark;
      return -1;
    }
    if (tables.seenHash[seen] == mark) {  // most often not: another text in the slot
      const KeyText other = texts[seen];
      if (other.length == key.length && std::memcmp(other.text, key.text, key.length) == 0) return seen;
    }
  }
}

// Returns the length of the beginning that key texts x and y share, or 0
// when either is shorter than least bytes or they part within the first
// eight: most neighbours part at once, and a short beginning is not worth
// taking over.
inline std::size_t TextsShare(const KeyText& x, const KeyText& y, std::size_t least) {
  if (x.length < least || y.length < least) return 0;
  std::uint64_t a;
  std::uint64_t b;
  std::memcpy(&a, x.text, 8);
  std::memcpy(&b, y.text, 8);
  if (a != b) return 0;
  return CommonLength(reinterpret_cast<const std::uint8_t*>(x.text), x.length,
                      reinterpret_cast<const std::uint8_t*>(y.text), y.length);
}

// A beginning that every key text of a pass shares is worth writing only
// once (KeyRoom) from this many bytes on.
constexpr std::size_t kWorthSharing = 32;

// Returns how many of the count lines of the pass built sort keys, after
// writing them to block and sortKeys in input order, their risks to
// risks; InPart, each is built in part, at least past the text it
// shares with the lines next to it (they would be alike that far), and
// otherwise whole.  Sets room to what they take, keysShare to a length
// that every key begins with the same bytes for (a key begun from a cut
// has the bytes before it from the line before), and twins to the number
// of lines that took another's key (KeyTables).  SharedOnce, the key
// texts all share a beginning up to the cut sharedCut, and what every
// key begins with is written once (KeyRoom).  KeysAreLines, the key texts
// are the stored lines, as in most passes: the loop then takes them from
// the line table without asking.  Kept out of line: the key builder it
// takes in is the pass's busiest loop, and does best alone.
template <bool InPart, bool SharedOnce, bool KeysAreLines, bool Compound>
[[gnu::noinline, gnu::flatten]] int BuildKeys(State& pass, int count, std::uint8_t* const block,
                                              viet_sortkey::Cut sharedCut, std::size_t& keysShare, int& twins) {
  static_assert(InPart || !SharedOnce, "key texts that share a long beginning are long");
  // Kept here until the end: the keys are written byte by byte, and a byte
  // may be anything.
  bool anyRisk = false;
  std::size_t shareAll = SIZE_MAX;
  int twinCount = 0;
  const auto caseMode = static_cast<unsigned>(gCaseMode);
  int ranked = 0;
  std::size_t used = 0;
  std::size_t risksUsed = 0;
  // A line whose key text begins as the one before it does (in input
  // order) takes the key made of that beginning from it, up to the last
  // cut of the other's key there, and builds only the rest.  A key that
  // came to nothing was written where the next one goes, so its beginning
  // is there already.
  KnownCuts cuts;
  // The tables, held in locals: the keys are written byte by byte.
  const KeyTexts texts{pass.texts.byLine, KeysAreLines};
  viet_sortkey::Risk* const passRisks = pass.risks;
  SortKeyRef* const sortKeys = pass.sortKeys;
  const std::uint8_t* previousKey = block;
  const viet_sortkey::Risk* previousRisks = passRisks;
  KeyTables& keys = pass.stage->keys;
  BuildingTables& tables = keys.building;
  // Behind the first key, each key is written from its first own byte on.
  const std::size_t shared = SharedOnce ? sharedCut.key : 0;
  const int seenBits = SeenBits(count);
  std::memset(tables.seen, 0, sizeof *tables.seen << seenBits);
  constexpr int kTwinsSample = 256;  // lines between two looks at the twins found
  constexpr int kFewTwins = 16;      // one in sixteen
  bool lookForTwins = true;
  int twinsCheckedAt = 0;
  int twinsFound = 0;
  std::size_t sharedWithPrevious = 0;
  int parts = 0;
  for (int i = 0; i < count; ++i) {
    const KeyText line = texts[i];
    // Only texts of 48 bytes or more are measured: a shorter beginning is
    // not worth taking over.
    constexpr std::size_t kWorthTaking = 48;
    const std::size_t sharedWithNext = SharedOnce      ? tables.sharedWithNext[i]
                                       : i + 1 < count ? TextsShare(line, texts[i + 1], kWorthTaking)
                                                       : 0;
    viet_sortkey::Reach reach{std::max(sharedWithPrevious, sharedWithNext) + 1, kPartKey};
    if (!InPart || line.length < reach.text + kWorthLeaving) reach = viet_sortkey::WHOLE_KEY;
    sharedWithPrevious = sharedWithNext;
    // Looking for twins stops when the lines of a pass have few of them.
    if (lookForTwins && i == twinsCheckedAt + kTwinsSample) {
      lookForTwins = twinsFound * kFewTwins >= kTwinsSample;
      twinsCheckedAt = i;
      twinsFound = 0;
    }
    const int twin = lookForTwins ? EarlierTwin(texts, tables, i, seenBits) : -1;
    if (twin >= 0) {
      ++twinsFound;
      // The cuts known of the line before lie within what it shares with
      // this one, so they are this one's as far as the next shares them.
      cuts.Next(viet_sortkey::Cut{0, 0, 0}, sharedWithNext);
      if (!tables.gotKey[twin]) continue;
      keys.nextTwin[i] = keys.firstTwin[twin];
      keys.firstTwin[twin] = static_cast<std::int16_t>(i);
      ++twinCount;
      continue;
    }
    // Behind the first key, each key's first shared bytes are the first
    // key's; a key begins from the shared cut at least, and so never
    // writes them.
    std::uint8_t* key = block + (used == 0 ? 0 : used - shared);
    viet_sortkey::Risk* const riskRoom = passRisks + risksUsed;
    const std::size_t room = kRiskRoom - risksUsed < kMostRisksPerLine ? kRiskRoom - risksUsed : kMostRisksPerLine;
    viet_sortkey::Cut cut = cuts.Top(room);
    if (SharedOnce && i > 0 && cut.key < shared) cut = sharedCut;
    if (i > 0 && cut.key < shareAll) shareAll = cut.key;
    if (cut.key > shared && previousKey != key)
      std::memcpy(key + shared, previousKey + shared, cut.key - shared);
    if (cut.risks > 0 && previousRisks != riskRoom) std::memcpy(riskRoom, previousRisks, cut.risks * sizeof *riskRoom);
    const viet_sortkey::Request request{
        .text = line.text,
        .caseMode = caseMode,
        .key = key,
        .risks = riskRoom,
        .riskRoom = room,
        .from = cut,
        .cutWithin = sharedWithNext,
        .compound = Compound,
    };
    const viet_sortkey::Result built =
        InPart ? viet_sortkey::BuildSortKeyPart(request, reach) : viet_sortkey::BuildSortKey(request);
    cuts.Next(built.passed, sharedWithNext);
    const std::size_t n = built.length;
    const std::size_t risks = built.risks;
    const viet_sortkey::Cut end = InPart ? built.end : viet_sortkey::Cut{0, 0, 0};  // a whole key has none
    previousKey = key;
    previousRisks = riskRoom;
    tables.gotKey[i] = n != VN_NO_SORT_KEY;
    if (n == VN_NO_SORT_KEY) continue;
    keys.firstTwin[i] = -1;
    keys.partEnd[i] = static_cast<std::uint32_t>(end.text);
    sortKeys[ranked++] = SortKeyRef{static_cast<std::uint32_t>(key - block),
                                    static_cast<std::uint32_t>(n),
                                    static_cast<std::uint32_t>(risksUsed),
                                    static_cast<std::uint16_t>(i),
                                    static_cast<std::uint8_t>(risks),
                                    end.text != 0 ? kPart : kWhole};
    used = static_cast<std::size_t>(key - block) + n;
    risksUsed += risks;
    anyRisk = anyRisk || risks > 0;
    parts += end.text != 0 ? 1 : 0;
  }
  pass.room.used = used;
  pass.room.risksUsed = risksUsed;
  pass.room.risky = anyRisk;
  pass.room.parts = parts;
  keysShare = shareAll;
  twins = twinCount;
  return ranked;
}

}  // namespace

viet_sortkey::Cut SharedKeyBeginning(State& pass, BuildingTables& tables, int count, std::uint8_t* block) {
  constexpr viet_sortkey::Cut kNone{0, 0, 0};
  if (count < 2) return kNone;
  std::size_t all = SIZE_MAX;
  for (int i = 0; i + 1 < count; ++i) {
    const std::size_t n = TextsShare(pass.KeyTextOf(i), pass.KeyTextOf(i + 1), kWorthSharing);
    if (n < kWorthSharing) return kNone;
    tables.sharedWithNext[i] = static_cast<std::uint32_t>(n);
    all = std::min(all, n);
  }
  tables.sharedWithNext[count - 1] = 0;
  const viet_sortkey::Result built = viet_sortkey::BuildSortKey({
      .text = pass.KeyTextOf(0).text,
      .caseMode = static_cast<unsigned>(gCaseMode),
      .key = block,
      .risks = pass.risks,
      .riskRoom = kMostRisksPerLine,
      .cutWithin = all,
      .compound = gCompound != 0,
  });
  const viet_sortkey::Cut cut = built.passed;
  if (built.length == VN_NO_SORT_KEY || cut.risks != 0 || cut.key < kWorthSharing) return kNone;
  return cut;
}

namespace {

// Returns what BuildSortKeys returns, with the keys of the compound order
// when Compound: each choice a loop of its own.
template <bool Compound>
int BuildSortKeysOf(State& pass, int count, std::uint8_t* const block, viet_sortkey::Cut sharedCut, bool inPart,
                    std::size_t& keysShare, int& twins) {
  if (pass.texts.keysAreLines)
    return sharedCut.key > 0 ? BuildKeys<true, true, true, Compound>(pass, count, block, sharedCut, keysShare, twins)
           : inPart ? BuildKeys<true, false, true, Compound>(pass, count, block, sharedCut, keysShare, twins)
                    : BuildKeys<false, false, true, Compound>(pass, count, block, sharedCut, keysShare, twins);
  return sharedCut.key > 0 ? BuildKeys<true, true, false, Compound>(pass, count, block, sharedCut, keysShare, twins)
         : inPart ? BuildKeys<true, false, false, Compound>(pass, count, block, sharedCut, keysShare, twins)
                  : BuildKeys<false, false, false, Compound>(pass, count, block, sharedCut, keysShare, twins);
}

}  // namespace

int BuildSortKeys(State& pass, int count, std::uint8_t* const block, viet_sortkey::Cut sharedCut, bool inPart,
                  std::size_t& keysShare, int& twins) {
  return gCompound != 0 ? BuildSortKeysOf<true>(pass, count, block, sharedCut, inPart, keysShare, twins)
                        : BuildSortKeysOf<false>(pass, count, block, sharedCut, inPart, keysShare, twins);
}

void BuildOn(State& pass, SortKeyRef& key, std::size_t reach) {
  const KeyText line = pass.KeyTextOf(key.line);
  const auto caseMode = static_cast<unsigned>(gCaseMode);
  const bool last = key.offset + key.length == pass.room.used;
  const std::size_t shared = pass.room.shared;
  const std::size_t at = last ? key.offset : pass.room.used - shared;
  const bool risksLast = key.firstRisk + key.risks == pass.room.risksUsed;
  const std::size_t firstRisk = risksLast ? key.firstRisk : pass.room.risksUsed;
  const std::size_t riskRoom = std::min(kMostRisksPerLine, kRiskRoom - firstRisk);
  // The rest of the text is a text of its own, behind a non-letter; the
  // tie-break of folded case is of the whole text.
  const std::size_t rest = line.length - pass.stage->keys.partEnd[key.line];
  const bool compound = gCompound != 0;
  const std::size_t room =
      key.length + viet_sortkey::KeyBound(rest, 0, compound) + (caseMode != 0 ? 1 + line.length : 0);
  --pass.room.parts;
  auto die = [&pass, &key] {
    key.state = kDead;
    ++pass.room.dead;
  };
  if (room > pass.room.capacity - at || riskRoom < key.risks) return die();
  if (!last) std::memcpy(pass.room.block + at + shared, pass.room.block + key.offset + shared, key.length - shared);
  if (!risksLast && key.risks > 0)  // most parts have none
    std::memcpy(pass.risks + firstRisk, pass.risks + key.firstRisk, key.risks * sizeof *pass.risks);
  const viet_sortkey::Result built = viet_sortkey::BuildSortKeyPart(
      {
          .text = line.text,
          .caseMode = caseMode,
          .key = pass.room.block + at,
          .risks = pass.risks + firstRisk,
          .riskRoom = riskRoom,
          .from = {pass.stage->keys.partEnd[key.line], key.length, key.risks},
          .compound = compound,
      },
      rest < kWorthLeaving ? viet_sortkey::WHOLE_KEY : viet_sortkey::Reach{0, reach});
  if (built.length == VN_NO_SORT_KEY) return die();
  const std::size_t n = built.length;
  const std::size_t risks = built.risks;
  const viet_sortkey::Cut end = built.end;
  key.offset = static_cast<std::uint32_t>(at);
  key.length = static_cast<std::uint32_t>(n);
  key.firstRisk = static_cast<std::uint32_t>(firstRisk);
  key.risks = static_cast<std::uint8_t>(risks);
  key.state = end.text != 0 ? kPart : kWhole;
  pass.room.parts += key.state == kPart ? 1 : 0;
  pass.stage->keys.partEnd[key.line] = static_cast<std::uint32_t>(end.text);
  pass.room.used = at + n;
  pass.room.risksUsed = firstRisk + risks;
  pass.room.risky = pass.room.risky || risks > 0;
}

int WithTwins(State& pass, int count) {
  const KeyTables& keys = pass.stage->keys;
  int n = 0;
  for (int k = 0; k < count; ++k) {
    const SortKeyRef& key = pass.sortKeys[k];
    pass.spareKeys[n++] = key;
    for (int twin = keys.firstTwin[key.line]; twin >= 0; twin = keys.nextTwin[twin]) {
      pass.spareKeys[n] = key;
      pass.spareKeys[n++].line = static_cast<std::uint16_t>(twin);
    }
  }
  std::swap(pass.sortKeys, pass.spareKeys);
  return n;
}

}  // namespace engine
