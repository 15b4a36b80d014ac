// The byte-order key maker: a text's key is its own bytes, with the ASCII
// small letters made capitals under KEY_FOLD, the order of LC_ALL=C sort
// (and of its -f).  It needs no tables, so the engine can be built and
// held to that sort wherever it runs.
#ifndef VNSORT_BYTE_KEY_H
#define VNSORT_BYTE_KEY_H

#include <memory>

#include "vnsort/key_maker.h"

namespace vnsort {

// Returns the byte-order key maker; the encoding and KEY_COMPOUND change
// nothing in it.
std::unique_ptr<KeyMaker> MakeByteKeyMaker(Encoding encoding, unsigned flags);

}  // namespace vnsort

#endif  // VNSORT_BYTE_KEY_H
