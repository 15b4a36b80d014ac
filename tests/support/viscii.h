// glibc's iconv as an oracle for the VISCII tables: it knows the encoding
// independently of the letter grid.
#pragma once

#include <cstdint>
#include <string>

namespace support {

// Returns true with out set to text converted by iconv from the encoding
// from to the encoding to; false when iconv lacks the pair or rejects text.
bool Iconv(const char* from, const char* to, const std::string& text, std::string& out);

// Returns the Unicode code point iconv gives the VISCII byte code (only its
// low 8 bits count), or 0 when iconv has no VISCII or rejects the byte.
std::uint32_t IconvVisciiToCodePoint(int code);

// Returns the VISCII byte iconv gives the code point cp, or -1 when iconv has
// no VISCII or VISCII has no such letter.
int IconvCodePointToViscii(std::uint32_t cp);

// Returns true when iconv's VISCII holds both halves of the code page: Á at
// 0xC1 and the C0 capital Ẳ at 0x02.
bool IconvHasViscii();

}  // namespace support
