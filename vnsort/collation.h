// The Vietnamese collation key of the library as vnsort's key maker.
#ifndef VNSORT_COLLATION_H
#define VNSORT_COLLATION_H

#include <memory>

#include "vnsort/key_maker.h"

namespace vnsort {

// Returns the key maker of viet/collate.h for texts in encoding under the
// KEY_ flags (KEY_FOLD, KEY_COMPOUND).
std::unique_ptr<KeyMaker> MakeCollationKeyMaker(Encoding encoding, unsigned flags);

}  // namespace vnsort

#endif  // VNSORT_COLLATION_H
