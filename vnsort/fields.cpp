#include "vnsort/fields.h"

#include <cstring>

#include "vnsort/characters.h"

namespace vnsort {
namespace {

// Returns the number of words that start in [from, end), counting no
// further than stop, and sets *at (when at is given) to where the stop-th
// starts.  A word starts at a letter that follows a non-letter, or from.
unsigned long WordStarts(const char* from, const char* end, Encoding encoding, unsigned long stop, const char** at) {
  unsigned long words = 0;
  bool afterNonLetter = true;
  for (const char* p = from; p < end && words < stop;) {
    bool letter = false;
    const std::size_t size = CharacterAt(p, end, encoding, letter);
    if (!letter) {
      afterNonLetter = true;
    } else if (afterNonLetter) {
      afterNonLetter = false;
      if (++words == stop && at != nullptr) *at = p;
    }
    p += size;
  }
  return words;
}

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

const char* SkipNonBlanks(const char* p, const char* end) {
  while (p < end && !IsBlank(*p)) ++p;
  return p;
}

// Returns the first separator at or after p, or end.  A separator of one
// byte is found with memchr; a longer one is the UTF-8 form of one code
// point, which can only match where a code point starts.
const char* FindSeparator(const char* p, const char* end, const Separator& separator) {
  if (separator.size() == 1) {
    const void* hit = std::memchr(p, separator[0], static_cast<std::size_t>(end - p));
    return hit ? static_cast<const char*>(hit) : end;
  }
  for (; static_cast<std::size_t>(end - p) >= separator.size(); ++p)
    if (std::memcmp(p, separator.data(), separator.size()) == 0) return p;
  return end;
}

}  // namespace

Span LocateField(const char* line, std::size_t length, const FieldSpec& range, const Separator& separator,
                 Encoding encoding) {
  const char* end = line + length;
  const bool tabbed = !separator.empty();

  // The start: past startField - 1 fields (and the separator after each),
  // past blanks when asked, then past startChar - 1 characters, which may
  // run on beyond the field.
  const char* begin = line;
  for (std::size_t n = range.startField - 1; n > 0 && begin < end; --n) {
    if (tabbed) {
      begin = FindSeparator(begin, end, separator);
      if (begin < end) begin += separator.size();
    } else {
      begin = SkipNonBlanks(SkipBlanks(begin, end), end);
    }
  }
  if (range.skipStartBlanks) begin = SkipBlanks(begin, end);
  begin = SkipCharacters(begin, end, range.startChar - 1, encoding);

  const char* limit = end;
  if (range.hasEnd) {
    // F.0 (or F alone) ends with field F itself; F.C counts C characters
    // from the start of field F, past its blanks when asked.
    limit = line;
    std::size_t fields = range.endChar == 0 ? range.endField : range.endField - 1;
    while (fields > 0 && limit < end) {
      --fields;
      if (tabbed) {
        limit = FindSeparator(limit, end, separator);
        // The separator after the last field skipped belongs to the key only
        // when characters are counted from behind it.
        if (limit < end && (fields > 0 || range.endChar != 0)) limit += separator.size();
      } else {
        limit = SkipNonBlanks(SkipBlanks(limit, end), end);
      }
    }
    if (range.endChar != 0) {
      if (range.skipEndBlanks) limit = SkipBlanks(limit, end);
      limit = SkipCharacters(limit, end, range.endChar, encoding);
    }
  }
  const auto b = static_cast<std::size_t>(begin - line);
  const auto e = static_cast<std::size_t>(limit - line);
  return Span{b, e > b ? e : b};
}

std::size_t LocateAnchor(const char* line, std::size_t length, const Anchor& anchor, Encoding encoding) {
  const char* end = line + length;
  const char* column = SkipCharacters(line, end, anchor.column > 0 ? anchor.column - 1 : 0, encoding);
  if (anchor.word == 0) return static_cast<std::size_t>(column - line);

  if (anchor.word > 0) {
    // Rightwards: a letter at the column itself starts word 1.
    const char* at = nullptr;
    const auto n = static_cast<unsigned long>(anchor.word);
    return WordStarts(column, end, encoding, n, &at) == n ? static_cast<std::size_t>(at - line) : length;
  }
  // Leftwards: the words of the text before the column, a word that the
  // column cuts short among them; the n-th from the right is found as the
  // (count - n + 1)-th from the left, in a second scan, so the characters
  // are only ever read forwards.
  const unsigned long n = 0ul - static_cast<unsigned long>(anchor.word);
  const unsigned long count = WordStarts(line, column, encoding, ~0ul, nullptr);
  if (count < n) return length;
  const char* at = nullptr;
  WordStarts(line, column, encoding, count - n + 1, &at);
  return static_cast<std::size_t>(at - line);
}

}  // namespace vnsort
