// --key-dump: the order taken outside the process.  Each line becomes its
// line key in lower-case hex, a tab, then the line, so that any program
// that sorts bytes sorts the lines as vnsort does: the hex digits keep the
// keys' byte order, a proper prefix first, and the key of a reversed part
// is complemented in the key itself (line_key.h).  Sorted on the first
// field, stably, and cut after the tab, the lines come out as vnsort -s
// writes them.
#ifndef VNSORT_KEYDUMP_H
#define VNSORT_KEYDUMP_H

#include <string>
#include <vector>

#include "vnsort/line_key.h"
#include "vnsort/output.h"

namespace vnsort {

// Returns nothing once every line of the named inputs, in order, is
// written to out as its key in hex, a tab and the line, ended by
// delimiter.  Throws Failure.
void DumpKeys(const std::vector<std::string>& names, const LineKey& key, char delimiter, Writer& out);

}  // namespace vnsort

#endif  // VNSORT_KEYDUMP_H
