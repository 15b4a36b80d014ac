// The sort keys of a pass: built from the key texts of its lines into the
// key block, in part where most of a long text would decide nothing, once
// for all the twins of a text, and once for a beginning that every text of
// the pass shares.
#ifndef SORT_ENGINE_SORT_KEYS_H
#define SORT_ENGINE_SORT_KEYS_H

#include <cstddef>
#include <cstdint>

#include "sort/engine/state.h"
#include "viet/internal/sortkey.h"

namespace engine {

// Returns the last cut within the beginning that the key texts of the
// count lines of pass all share, when that is 32 bytes or more and the
// first line's key holds no risk there and makes it a key of 32 bytes or
// more; otherwise the zero cut.  Every key begins with the same bytes up
// to that cut.  Sets sharedWithNext of tables for every line when the
// cut is not the zero cut.  Leaves the first line's key at the start of
// block.
[[gnu::noinline]] viet_sortkey::Cut SharedKeyBeginning(State& pass, BuildingTables& tables, int count,
                                                       std::uint8_t* block);

// Returns how many of the count lines of pass built sort keys, after
// writing them to block and sortKeys in input order, their risks to the
// risks of pass; inPart, each is built in part, at least past the text it
// shares with the lines next to it (they would be alike that far), and
// otherwise whole.  Sets the room of pass to what they take, keysShare to
// a length that every key begins with the same bytes for (a key begun
// from a cut has the bytes before it from the line before), and twins to
// the number of lines that took another's key (KeyTables).  With a
// sharedCut that is not the zero cut (SharedKeyBeginning), the key texts
// all share a beginning up to it, and what every key begins with is
// written once (KeyRoom); the keys are then built in part.
int BuildSortKeys(State& pass, int count, std::uint8_t* block, viet_sortkey::Cut sharedCut, bool inPart,
                  std::size_t& keysShare, int& twins);

// Returns nothing; builds key, a part, on as far as reach bytes of key,
// or whole.  A key that comes to nothing, or finds no room, is marked
// dead.
void BuildOn(State& pass, SortKeyRef& key, std::size_t reach);

// Returns how many sort keys there are once each of the first count keys
// of sortKeys, in their sorted order, is followed by its twins'.
int WithTwins(State& pass, int count);

}  // namespace engine

#endif  // SORT_ENGINE_SORT_KEYS_H
