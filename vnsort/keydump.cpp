/*
 * Passes the inputs one after another through a LineReader, makes each line's key, and writes it
 * in hex ahead of the line. Both vectors are reused from line to line.
 */
#include "vnsort/keydump.h"

#include <cstdint>

#include "vnsort/input.h"

namespace vnsort {

void DumpKeys(const std::vector<std::string>& names, const LineKey& key, char delimiter, Writer& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<std::uint8_t> bytes;
  std::vector<char> hex;
  for (const std::string& name : names) {
    InputFile file(name);
    LineReader reader(file, delimiter, 1 << 20);
    const char* line;
    std::size_t length;
    while (reader.Next(line, length)) {
      bytes.resize(key.Bound(length));
      const std::size_t size = key.Make(line, length, bytes.data());
      // Two digits a byte and the tab: a key of 3 bytes takes 7 characters, an empty key the tab
      // alone.
      hex.resize(2 * size + 1);
      for (std::size_t i = 0; i < size; ++i) {
        hex[2 * i] = kHex[bytes[i] >> 4];
        hex[2 * i + 1] = kHex[bytes[i] & 15];
      }
      hex[2 * size] = '\t';
      out.Write(hex.data(), hex.size());
      out.Line(line, length, delimiter);
    }
  }
}

}  // namespace vnsort
