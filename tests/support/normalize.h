// ICU's normalization of UTF-8 text, NFC or NFD: the oracle for the tests
// that read text in either normal form.  Header-only, for the programs that
// are linked with ICU (talvek_use_icu); empty without it.
#pragma once

#if TALVEK_HAVE_ICU
#include <gtest/gtest.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

namespace support {

// Returns utf8 in NFC (compose set) or NFD, with a test failure when ICU
// rejects it.
inline std::string Normalize(const std::string& utf8, bool compose) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* n = compose ? unorm2_getNFCInstance(&err) : unorm2_getNFDInstance(&err);
  std::vector<UChar> in(utf8.size() + 1), out(utf8.size() * 3 + 8);
  int32_t len = 0;
  u_strFromUTF8(in.data(), static_cast<int32_t>(in.size()), &len, utf8.data(), static_cast<int32_t>(utf8.size()),
                &err);
  const int32_t normalized = unorm2_normalize(n, in.data(), len, out.data(), static_cast<int32_t>(out.size()), &err);
  std::string result(utf8.size() * 3 + 8, '\0');
  int32_t written = 0;
  u_strToUTF8(result.data(), static_cast<int32_t>(result.size()), &written, out.data(), normalized, &err);
  EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  result.resize(static_cast<std::size_t>(written));
  return result;
}

}  // namespace support

#endif  // TALVEK_HAVE_ICU
