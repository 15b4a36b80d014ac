// The ways the library walks the VISCII letter grid of letters.h, the
// single source of truth for its character tables: by row (case partners,
// modifier groups), by cell and by code.
//
// Internal to the library: other areas reach the tables through chars.h,
// letters.h and marks.h.
#ifndef VIET_INTERNAL_GRID_H
#define VIET_INTERNAL_GRID_H

#include <cstdint>

#include "viet/letters.h"

namespace viet_grid {

inline constexpr int GridRowCount = static_cast<int>(sizeof Grid / sizeof Grid[0]);
inline constexpr int GridCapitalRows = 13;  // rows 0..12 are capitals, 13..25 their partners

// A letter's place in the grid, or row -1 when the code is not in it.
struct GridCell {
  int row;
  int tone;
};

constexpr GridCell FindInGrid(int code) {
  for (int r = 0; r < GridRowCount; ++r)
    for (int t = 0; t < 6; ++t)
      if (Grid[r].codes[t] != 0 && Grid[r].codes[t] == code) return {r, t};
  return {-1, 0};
}

// The variant number of a letter within its base letter: 6 * group + tone,
// except for the stroke of đ, which is variant 1 (đ directly follows d).
constexpr int GridVariant(const GridCell& c) {
  const GridRow& row = Grid[c.row];
  return row.modifier == MOD_STROKE ? 1 : 6 * row.group + c.tone;
}

// The six capitals that VISCII places among the C0 control codes.
inline constexpr std::uint8_t C0Capitals[6] = {0x02, 0x05, 0x06, 0x14, 0x19, 0x1E};

constexpr bool IsC0Capital(int code) {
  for (std::uint8_t c : C0Capitals)
    if (c == code) return true;
  return false;
}

}  // namespace viet_grid

#endif  // VIET_INTERNAL_GRID_H
