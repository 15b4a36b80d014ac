// vnrecode on arbitrary bytes, through the command's own read, convert and
// write loop.
//
// The first bytes of the input choose the encodings, the policy (stop, -c,
// -r), //translit, --tones, the size of the pieces the loop reads and when the
// allocator fails; the rest is the text.  The laws checked:
// - the command cut into pieces of any size writes exactly what the whole
//   text converted in one piece gives, with the status and the first line
//   of the message that the conversion's stop calls for;
// - when the allocator fails, the status is 0 or 1, a failure says so in
//   one line, and what was written is a prefix of the whole conversion;
// - VISCII to VIQR and back, and VISCII to UTF-8 and back, give the text
//   byte for byte; UTF-8 read with bad characters dropped comes out as
//   valid UTF-8 that converts to itself again, and back unchanged through
//   VIQR when VIQR can hold it; VIQR and typed VIQR always come out as
//   valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "recode/cli.h"
#include "recode/convert.h"
#include "viet/utf8.h"
#include "tests/support/failing_allocator.h"

using namespace recode;

namespace {

constexpr const char* kFrom[] = {"viscii", "utf-8", "viqr", "viqr-typed"};
constexpr Charset kFromCharset[] = {CHARSET_VISCII, CHARSET_UTF8, CHARSET_VIQR, CHARSET_VIQR_TYPED};
constexpr const char* kTo[] = {"viscii", "utf-8", "viqr"};
constexpr Charset kToCharset[] = {CHARSET_VISCII, CHARSET_UTF8, CHARSET_VIQR};

bool Convert(Charset from, Charset to, Policy policy, std::string_view text, std::string& out) {
  Settings settings;
  settings.from = from;
  settings.to = to;
  settings.policy = policy;
  Converter converter(settings);
  out.clear();
  return converter.ConvertAll(text, out);
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = VnDecodeUtf8(text.data() + i, text.size() - i);
    if (c.error != UTF8_OK) return false;
    i += static_cast<std::size_t>(c.length);
  }
  return true;
}

std::string ReadBack(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
  return s;
}

struct Run {
  int status;
  std::string out, err;
};

// The command with args on text, read piece bytes at a time.
Run Command(std::vector<std::string> args, std::string_view text, std::size_t piece, long allocations) {
  args.insert(args.begin(), "vnrecode");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A file, as the command's standard input would be: read with read(2).
  std::FILE* in = std::tmpfile();
  FUZZ_CHECK(in && std::fwrite(text.data(), 1, text.size(), in) == text.size() && std::fflush(in) == 0);
  std::rewind(in);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  FUZZ_CHECK(in && out && err);
  support::FailAllocation(allocations);
  const int status = RecodeMain(static_cast<int>(args.size()), argv.data(), in, out, err, piece);
  support::FailAllocation(0);
  Run run{status, ReadBack(out), ReadBack(err)};
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return run;
}

void CheckTheCommand(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  const unsigned choice = data[0];
  const std::size_t from = choice % 4, to = choice / 4 % 3;
  const unsigned policy = choice / 12 % 3;
  const bool translit = (choice / 36) % 2 != 0;
  const int tones = static_cast<int>(choice / 72 % 3) - 1;  // -1: left alone, 0 old, 1 new
  const std::size_t piece = 1 + static_cast<std::size_t>(data[1] | (data[2] & 0x0F) << 8);  // 1 to 4096 bytes
  const long allocations = data[2] >> 4;  // 0: the allocator never fails
  const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

  Settings settings;
  settings.from = kFromCharset[from];
  settings.to = kToCharset[to];
  settings.policy = policy == 0 ? POLICY_STOP : policy == 1 ? POLICY_DROP : POLICY_REPLACE;
  settings.translit = translit;
  settings.tones = tones;
  std::vector<std::string> args = {"-f", kFrom[from], "-t", std::string(kTo[to]) + (translit ? "//translit" : "")};
  if (tones >= 0) args.push_back(tones == 0 ? "--tones=old" : "--tones=new");
  if (policy == 1) args.push_back("-c");
  if (policy == 2) args.insert(args.end(), {"-r", "*"});
  settings.replacement = '*';

  Converter whole(settings);
  std::string expected;
  const bool complete = whole.ConvertAll(text, expected);

  const Run run = Command(args, text, piece, allocations);
  if (allocations == 0) {
    FUZZ_CHECK(run.out == expected);
    FUZZ_CHECK(run.status == (complete ? RECODE_OK : RECODE_FAILURE));
    if (!complete) FUZZ_CHECK(run.err.rfind("vnrecode: " + whole.Describe(whole.Stop()) + " (use -c", 0) == 0);
    if (complete && whole.Skipped().count == 0 && whole.Transliterated().count == 0 && whole.Restyled().count == 0)
      FUZZ_CHECK(run.err.empty());
  } else {
    FUZZ_CHECK(run.status == RECODE_OK || run.status == RECODE_FAILURE);
    FUZZ_CHECK(expected.compare(0, run.out.size(), run.out) == 0);
    if (run.status == RECODE_FAILURE) FUZZ_CHECK(run.err.rfind("vnrecode: ", 0) == 0 && run.err.back() == '\n');
  }
}

void CheckTheRoundTrips(std::string_view input) {
  std::string a, b;
  FUZZ_CHECK(Convert(CHARSET_VISCII, CHARSET_VIQR, POLICY_STOP, input, a));
  for (char c : a) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
  FUZZ_CHECK(Convert(CHARSET_VIQR, CHARSET_VISCII, POLICY_STOP, a, b));
  FUZZ_CHECK(b == input);

  FUZZ_CHECK(Convert(CHARSET_VISCII, CHARSET_UTF8, POLICY_STOP, input, a));
  FUZZ_CHECK(Convert(CHARSET_UTF8, CHARSET_VISCII, POLICY_STOP, a, b));
  FUZZ_CHECK(b == input);

  std::string utf8;
  FUZZ_CHECK(Convert(CHARSET_UTF8, CHARSET_UTF8, POLICY_DROP, input, utf8));
  FUZZ_CHECK(ValidUtf8(utf8));
  FUZZ_CHECK(Convert(CHARSET_UTF8, CHARSET_UTF8, POLICY_STOP, utf8, a));
  // A byte-order mark at the start is read as a signature and goes.
  const bool bom = utf8.rfind("\xEF\xBB\xBF", 0) == 0;
  FUZZ_CHECK(a == (bom ? utf8.substr(3) : utf8));
  if (!bom && Convert(CHARSET_UTF8, CHARSET_VIQR, POLICY_STOP, utf8, a)) {
    FUZZ_CHECK(Convert(CHARSET_VIQR, CHARSET_UTF8, POLICY_STOP, a, b));
    FUZZ_CHECK(b == utf8);
  }

  for (Charset from : {CHARSET_VIQR, CHARSET_VIQR_TYPED}) {
    FUZZ_CHECK(Convert(from, CHARSET_UTF8, POLICY_DROP, input, a));
    FUZZ_CHECK(ValidUtf8(a));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckTheRoundTrips(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckTheCommand(data, size);
  return 0;
}
