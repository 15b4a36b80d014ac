// vnrecode's conversions on arbitrary bytes, read as each input encoding.
//
// The laws checked: VISCII to VIQR and back, and VISCII to UTF-8 and back,
// give the input byte for byte; UTF-8 read with bad characters dropped
// comes out as valid UTF-8 that converts to itself again; such UTF-8 that
// VIQR can hold comes back unchanged through VIQR; VIQR and typed VIQR
// always come out as valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "recode/convert.h"
#include "recode/utf8.h"

using namespace recode;

namespace {

// Converts text line by line; false when a character stopped it.
bool Convert(Charset from, Charset to, Policy policy, std::string_view text, std::string& out) {
  Settings settings;
  settings.from = from;
  settings.to = to;
  settings.policy = policy;
  Converter converter(settings);
  out.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    if (!converter.Convert(text.substr(start, end - start), out)) return false;
    start = end;
  }
  return true;
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text, i);
    if (c.error != UTF8_OK) return false;
    i += static_cast<std::size_t>(c.length);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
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
  FUZZ_CHECK(a == utf8);
  if (Convert(CHARSET_UTF8, CHARSET_VIQR, POLICY_STOP, utf8, a)) {
    FUZZ_CHECK(Convert(CHARSET_VIQR, CHARSET_UTF8, POLICY_STOP, a, b));
    FUZZ_CHECK(b == utf8);
  }

  for (Charset from : {CHARSET_VIQR, CHARSET_VIQR_TYPED}) {
    FUZZ_CHECK(Convert(from, CHARSET_UTF8, POLICY_DROP, input, a));
    FUZZ_CHECK(ValidUtf8(a));
  }
  return 0;
}
