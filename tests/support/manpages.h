// The Vietnamese man pages of Debian's manpages-vi, real text for the tests
// of the order and of tone placement.
#pragma once

#include <string>
#include <vector>

namespace support {

inline constexpr const char* kManPageDir = "/usr/share/man/vi";

// Returns every page under kManPageDir unpacked (UTF-8 roff source), in
// the order of their file names; none when the pages are not installed.
// A page that gzip cannot unpack is a test failure.
std::vector<std::string> UnpackedManPages();

}  // namespace support
