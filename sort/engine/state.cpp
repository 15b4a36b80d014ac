/*
 * Gives each pass its working memory. Making a State places the tables, points its members into
 * them and draws a fresh stamp. KeyBlock then looks at where the tables lie before it turns to the
 * heap.
 */
#include "sort/engine/state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sort/memory/huge_block.h"

namespace engine {

Tables& Storage::PlaceTables(int count) {
  // The first pass's count settles the place; a longer pass later does not move the tables.
  if (tables_ == nullptr) {
    constexpr int kHugePassLines = 2048;
    char* const block = HugeBlock(count >= kHugePassLines);
    tables_ = block != nullptr ? ::new (static_cast<void*>(block)) Tables : &own_;
  }
  return *tables_;
}

std::uint8_t* Storage::KeyBlock(std::size_t need, std::size_t& capacity) {
  // The middle of the huge block changes from pass to pass, as the lines
  // take chunks from it.
  std::size_t middle = 0;
  auto* const inBlock = InHugeBlock(tables_) ? reinterpret_cast<std::uint8_t*>(HugeMiddle(middle)) : nullptr;
  if (inBlock != nullptr && need <= middle) {
    capacity = middle;
    return inBlock;
  }
  if (need > keyCapacity_) {
    // Freed first, as old keys are not carried over: pointers into the block end here.
    std::free(keyBlock_);
    // Key offsets have 32 bits: a need of 3 GiB asks for 4 GiB less a byte, not 6.
    std::size_t size = std::min<std::size_t>(2 * need, UINT32_MAX);
    keyBlock_ = static_cast<std::uint8_t*>(std::malloc(size));
    if (keyBlock_ == nullptr) keyBlock_ = static_cast<std::uint8_t*>(std::malloc(size = need));
    // Zero after a failure, so that a later need tries the heap again.
    keyCapacity_ = keyBlock_ == nullptr ? 0 : size;
    if (keyBlock_ == nullptr) return nullptr;
  }
  capacity = keyCapacity_;
  return keyBlock_;
}

bool Storage::ReleaseKeyBlock() {
  if (keyBlock_ == nullptr) return false;
  std::free(keyBlock_);
  keyBlock_ = nullptr;
  keyCapacity_ = 0;
  return true;
}

std::uint16_t Storage::NewStamp() {
  // After 65535 comes 0, the stamp of zeroed entries, so no pass gets it.
  if (++stamp_ == 0) {  // stamps come round again: the old ones go
    std::memset(compared_, 0, sizeof compared_);
    stamp_ = 1;
  }
  return stamp_;
}

// Members are initialised in declaration order: tables must stay declared before the pointers
// taken from it.
State::State(Storage& s, int n, const KeyText* keyTexts, bool keysAre)
    : storage(s),
      count(n),
      texts{keyTexts, keysAre},
      tables(s.PlaceTables(n)),
      lineRanks(tables.lineRanks),
      risks(tables.risks),
      sortKeys(tables.keyRefs[0]),
      spareKeys(tables.keyRefs[1]),
      stage(&tables.stage),
      preparedTexts(tables.preparedTexts),
      preparedAt(tables.preparedAt),
      keyOrder(tables.keyOrder),
      keyPlace(tables.keyPlace),
      rankedBelow(tables.rankedBelow),
      droppedRun(tables.droppedRun),
      droppedLines(tables.droppedLines),
      compared(s.Compared()),
      stamp(s.NewStamp()) {}

}  // namespace engine
