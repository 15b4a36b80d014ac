/*
 * Opens a converter for each call and turns single characters into one-character strings, so that
 * both lookups run through Iconv. UTF-32LE names its byte order, so no byte order mark is added
 * and four bytes make one code point.
 */
#include "tests/support/viscii.h"

#include <iconv.h>

namespace support {

bool Iconv(const char* from, const char* to, const std::string& text, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = text;
  // VISCII to UTF-32 makes four bytes of one; the 16 spare bytes keep the buffer non-empty for
  // empty text.
  out.assign(in.size() * 4 + 16, '\0');
  char* pin = in.data();
  char* pout = out.data();
  size_t nin = in.size(), nout = out.size();
  const size_t r = iconv(cd, &pin, &nin, &pout, &nout);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return false;
  // nout is the room left over: one VISCII letter gets a buffer of 20, leaves 16 and keeps 4.
  out.resize(out.size() - nout);
  return true;
}

std::uint32_t IconvVisciiToCodePoint(int code) {
  std::string out;
  if (!Iconv("VISCII", "UTF-32LE", std::string(1, static_cast<char>(code)), out) || out.size() != 4) return 0;
  const auto byte = [&out](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(out[i])); };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

int IconvCodePointToViscii(std::uint32_t cp) {
  const std::string in = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8 & 0xFF),
                          static_cast<char>(cp >> 16 & 0xFF), static_cast<char>(cp >> 24 & 0xFF)};
  std::string out;
  if (!Iconv("UTF-32LE", "VISCII", in, out) || out.size() != 1) return -1;
  return static_cast<unsigned char>(out[0]);
}

bool IconvHasViscii() { return IconvVisciiToCodePoint(0xC1) == 0xC1 && IconvVisciiToCodePoint(0x02) == 0x1EB2; }

}  // namespace support
