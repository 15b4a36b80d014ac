// The command-line parse core on an arbitrary argument vector.
//
// Input: one byte whose low two bits answer the two redirection questions
// (bit 0 standard input, bit 1 standard output), then the arguments,
// separated by NUL bytes.  Each argument is its own exact-size heap block.
//
// The laws checked: the parse gives the options or one of the error numbers
// and never anything else; without both redirections the arguments do not
// matter; the options of a run hold only the values the switches can give;
// a run's arguments are all switches, with at most one column and one word
// switch, whose numbers are those ReadNumber reads; the parse stops at the
// first faulty argument, so whatever follows it changes nothing; a faulty
// argument after a run's arguments is reported, and /? after them shows the
// usage.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/check.h"
#include "sort/options.h"

namespace {

constexpr std::size_t kMaxArguments = 64;

bool IsErrorNumber(int error) {
  return error == ERROR_FLAG || error == ERROR_NUMBER || error == ERROR_REPEATED ||
         error == ERROR_REDIRECTION;
}

bool SameDecision(const ParseResult& a, const ParseResult& b) {
  if (a.error != b.error || a.usage != b.usage) return false;
  if (a.usage) return true;
  const Options& x = a.options;
  const Options& y = b.options;
  return x.progress == y.progress && x.ascending == y.ascending && x.caseMode == y.caseMode &&
         x.compound == y.compound && x.keyColumn == y.keyColumn && x.wordOffset == y.wordOffset;
}

ParseResult Parse(const std::vector<const char*>& argv, bool in, bool out) {
  const ParseResult r = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), in, out);
  FUZZ_CHECK(r.error == ERROR_NONE || IsErrorNumber(r.error));
  FUZZ_CHECK(r.error == ERROR_NONE || r.usage);
  FUZZ_CHECK((r.error == ERROR_NONE) == (ErrorMessage(r.error) == nullptr));
  return r;
}

// The value ReadNumber must give, reached another way: the digits taken
// modulo 65536 one at a time from a 32-bit sum, the sign applied last.
std::int16_t NumberModulo(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  std::uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = (value * 10 + static_cast<std::uint32_t>(*p - '0')) % 65536;
  if (negative) value = (65536 - value) % 65536;
  return static_cast<std::int16_t>(value >= 32768 ? static_cast<std::int32_t>(value) - 65536
                                                  : static_cast<std::int32_t>(value));
}

void CheckRun(const std::vector<const char*>& argv, const ParseResult& r) {
  const Options& o = r.options;
  FUZZ_CHECK(o.progress == 0 || o.progress == 1);
  FUZZ_CHECK(o.ascending == 0 || o.ascending == 1);
  FUZZ_CHECK(o.caseMode == 0 || o.caseMode == 3);
  FUZZ_CHECK(o.compound == 0 || o.compound == 1);
  FUZZ_CHECK(o.keyColumn >= 0);  // typed from 1 up, kept from 0 up
  int columns = 0;
  int offsets = 0;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const char* arg = argv[i];
    FUZZ_CHECK(arg[0] == '/' && arg[1] != '\0');
    if (arg[2] == '\0') continue;
    if (arg[1] == '#') {
      ++columns;
      FUZZ_CHECK(o.keyColumn == NumberModulo(arg + 2) - 1);
    } else {
      FUZZ_CHECK(arg[1] == '+' || arg[1] == '-' || (arg[1] >= '0' && arg[1] <= '9'));
      ++offsets;
      FUZZ_CHECK(o.wordOffset == NumberModulo(arg + 1) && o.wordOffset != 0);
    }
  }
  FUZZ_CHECK(columns <= 1 && offsets <= 1);
  if (columns == 0) FUZZ_CHECK(o.keyColumn == 0);
  if (offsets == 0) FUZZ_CHECK(o.wordOffset == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool in = (data[0] & 1) != 0;
  const bool out = (data[0] & 2) != 0;

  std::vector<std::unique_ptr<char[]>> blocks;
  std::vector<const char*> argv{"talvek"};
  // The bytes after the first, split at each NUL; an empty piece after the
  // last NUL is no argument.
  for (std::size_t start = 1; start < size && argv.size() < kMaxArguments;) {
    std::size_t end = start;
    while (end < size && data[end] != 0) ++end;
    const std::size_t n = end - start;
    blocks.emplace_back(new char[n + 1]);
    if (n > 0) std::memcpy(blocks.back().get(), data + start, n);
    blocks.back()[n] = '\0';
    argv.push_back(blocks.back().get());
    FUZZ_CHECK(ReadNumber(blocks.back().get()) == NumberModulo(blocks.back().get()));
    start = end + 1;
  }

  const ParseResult r = Parse(argv, in, out);
  if (!in && !out) {
    FUZZ_CHECK(r.usage && r.error == ERROR_NONE);
    return 0;
  }
  if (in != out) {
    FUZZ_CHECK(r.error == ERROR_REDIRECTION);
    return 0;
  }
  FUZZ_CHECK(r.error != ERROR_REDIRECTION);

  std::vector<const char*> longer = argv;
  if (r.usage) {
    // Stopped at a faulty argument or at /?: nothing after it counts.
    longer.push_back("/#0");
    FUZZ_CHECK(SameDecision(Parse(longer, in, out), r));
    return 0;
  }
  CheckRun(argv, r);
  longer.push_back("/x");
  const ParseResult faulty = Parse(longer, in, out);
  FUZZ_CHECK(faulty.usage && faulty.error == ERROR_FLAG);
  longer.back() = "/?";
  const ParseResult asked = Parse(longer, in, out);
  FUZZ_CHECK(asked.usage && asked.error == ERROR_NONE);
  return 0;
}
