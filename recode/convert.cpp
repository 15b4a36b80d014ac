/*
 * Converts a line by decoding it into Units that hold Unicode values, joining marks to letters,
 * and encoding the units again. Converter::Convert drives this: DecodeLine fills units_, Put
 * writes a character or refuses it, and the policy decides whether a refusal stops the line or
 * goes to Skip to be counted. The line number, skip count and first skipped position carry over
 * between calls, so one Converter must be given the lines of an input in order.
 */
#include "recode/convert.h"

#include <cstdio>
#include <iterator>

#include "recode/unicode.h"
#include "recode/utf8.h"
#include "viet/chars.h"
#include "viet/marks.h"

namespace recode {
namespace {

struct NamedCharset {
  const char* name;
  Charset charset;
};

// The names must be in lower case, since ParseCharset lowers just the name it is given.
constexpr NamedCharset CharsetNames[] = {
    {"viscii", CHARSET_VISCII}, {"utf-8", CHARSET_UTF8},       {"utf8", CHARSET_UTF8},
    {"viqr", CHARSET_VIQR},     {"viqr-typed", CHARSET_VIQR_TYPED},
};

// The combining marks Vietnamese letters are made of, each with the index of
// its key in MarkKeys.
struct CombiningMark {
  char32_t cp;
  int key;
};

constexpr CombiningMark CombiningMarks[] = {
    {0x0301, 0},  // acute
    {0x0300, 1},  // grave
    {0x0309, 2},  // hook above
    {0x0303, 3},  // tilde
    {0x0323, 4},  // dot below
    {0x0306, 5},  // breve
    {0x0302, 6},  // circumflex
    {0x031B, 7},  // horn
};

int MarkKeyIndex(char32_t cp) {
  for (const CombiningMark& m : CombiningMarks)
    if (m.cp == cp) return m.key;
  return -1;
}

// What is wrong with a character, by Problem; each takes the character's
// value, and the last also the name of the output encoding.
constexpr const char* ProblemTexts[] = {
    "",
    "invalid UTF-8: byte 0x%02X cannot begin a character",
    "invalid UTF-8: the character begun by byte 0x%02X is cut short",
    "invalid UTF-8: overlong form of U+%04X",
    "invalid UTF-8: surrogate U+%04X",
    "invalid UTF-8: U+%04X is beyond U+10FFFF",
    "byte 0x%02X is not 7-bit ASCII, which VIQR is",
    "U+%04X cannot be written in %s",
};
// Describe indexes the table by problem, so the texts must follow the order of Problem; the
// assertion checks the count alone.
static_assert(std::size(ProblemTexts) == PROBLEM_UNWRITABLE + 1);

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

}  // namespace

bool ParseCharset(std::string_view name, Charset& charset) {
  for (const NamedCharset& n : CharsetNames) {
    const std::string_view want = n.name;
    if (want.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < want.size() && same; ++i) same = Lower(name[i]) == want[i];
    if (same) {
      charset = n.charset;
      return true;
    }
  }
  return false;
}

const char* CharsetName(Charset charset) {
  switch (charset) {
    case CHARSET_VISCII: return "VISCII";
    case CHARSET_UTF8: return "UTF-8";
    case CHARSET_VIQR: return "VIQR";
    case CHARSET_VIQR_TYPED: return "typed VIQR";
  }
  return "";
}

// Compacts in place: r reads, kept writes, and open is an index into the part already kept, with
// units.size() meaning none. For e, U+0302, U+0301 the e is kept at 0, and each mark that
// VnApplyMark accepts rewrites units[0] and is itself left out, so one unit remains, at the column
// of the e.
void ComposeMarks(Units& units) {
  std::size_t kept = 0;
  std::size_t open = units.size();  // the letter that marks may still join, if any
  for (std::size_t r = 0; r < units.size(); ++r) {
    const Unit u = units[r];
    const int key = u.problem ? -1 : MarkKeyIndex(u.cp);
    if (key >= 0 && open < kept) {
      char letter = static_cast<char>(UnicodeToViscii(units[open].cp));
      if (VnApplyMark(letter, VnGetMarkKey(key))) {
        units[open].cp = VisciiToUnicode(letter);
        continue;
      }
    }
    // Only a letter takes marks: the escape key must not turn into a mark
    // character, and a mark that did not join closes the letter before it.
    const int code = u.problem || key >= 0 ? -1 : UnicodeToViscii(u.cp);
    open = code >= 0 && VnCharClass(code) >= CLASS_VOWEL ? kept : units.size();
    units[kept++] = u;
  }
  units.resize(kept);
}

void DecodeLine(Charset from, std::string_view line, Units& units, Units* dropped) {
  units.clear();
  if (from == CHARSET_UTF8) {
    int column = 0;
    for (std::size_t i = 0; i < line.size();) {
      const Utf8Char c = DecodeUtf8(line, i);
      units.push_back({c.value, ++column, c.error});
      // The loop moves on by the decoded length, which must therefore be at least 1 even for a bad
      // sequence.
      i += static_cast<std::size_t>(c.length);
    }
  } else {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto b = static_cast<unsigned char>(line[i]);
      const int column = static_cast<int>(i + 1);
      if (from == CHARSET_VISCII)
        units.push_back({VisciiToUnicode(b), column, PROBLEM_NONE});
      else
        units.push_back({b, column, b < 0x80 ? PROBLEM_NONE : PROBLEM_NOT_ASCII});
    }
  }
  // Taking bad units out first lets marks join across them: e, a bad byte, U+0301 can become one
  // letter when dropped is given, but otherwise the bad unit stays between and closes the e.
  // Columns were set above and still point into the input line.
  if (dropped) {
    std::size_t kept = 0;
    for (const Unit& u : units) {
      if (u.problem)
        dropped->push_back(u);
      else
        units[kept++] = u;
    }
    units.resize(kept);
  }
  switch (from) {
    case CHARSET_VISCII: break;
    case CHARSET_UTF8: ComposeMarks(units); break;
    case CHARSET_VIQR: JoinViqr(units); break;
    case CHARSET_VIQR_TYPED: TypeViqr(units); break;
  }
}

bool CanWrite(Charset to, char32_t cp) {
  switch (to) {
    case CHARSET_UTF8: return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    case CHARSET_VISCII: return UnicodeToViscii(cp) >= 0;
    case CHARSET_VIQR:
    case CHARSET_VIQR_TYPED: return cp < 0x80 || UnicodeToViscii(cp) >= 0;
  }
  return false;
}

bool Converter::Put(char32_t cp, std::string& out) {
  switch (settings_.to) {
    case CHARSET_UTF8: AppendUtf8(out, cp); return true;
    case CHARSET_VISCII: {
      const int code = UnicodeToViscii(cp);
      if (code < 0) return false;
      out += static_cast<char>(code);
      return true;
    }
    case CHARSET_VIQR:
    case CHARSET_VIQR_TYPED: return viqr_.Put(cp, out);
  }
  return false;
}

bool Converter::Convert(std::string_view line, std::string& out) {
  ++line_;
  // DecodeLine clears units_ but only appends to dropped_, so without this the previous line's
  // drops would be counted again.
  dropped_.clear();
  DecodeLine(settings_.from, line, units_, settings_.policy == POLICY_DROP ? &dropped_ : nullptr);
  for (const Unit& u : dropped_) Skip({line_, u.column, u.problem, u.cp});
  for (const Unit& u : units_) {
    // A unit with a problem is never passed to Put; one that was read correctly but that Put
    // refuses is reported as PROBLEM_UNWRITABLE.
    if (!u.problem && Put(u.cp, out)) continue;
    const Trouble trouble{line_, u.column, u.problem ? u.problem : PROBLEM_UNWRITABLE, u.cp};
    if (settings_.policy == POLICY_STOP) {
      stopped_ = trouble;
      return false;
    }
    Skip(trouble);
    if (settings_.policy == POLICY_REPLACE) Put(settings_.replacement, out);
  }
  return true;
}

// With POLICY_DROP, a bad byte at column 9 is recorded first, and an unwritable character at
// column 4 of the same line then takes its place. Skips on later lines only add to the count.
void Converter::Skip(const Trouble& trouble) {
  ++skipped_;
  // The first by position: a line's unreadable characters are met before its
  // unwritable ones, whatever their columns.
  if (first_skipped_.line == 0 || (first_skipped_.line == trouble.line && trouble.column < first_skipped_.column))
    first_skipped_ = trouble;
}

std::string Converter::Describe(const Trouble& trouble) const {
  char text[160];
  int n = std::snprintf(text, sizeof text, "line %ld, column %d: ", trouble.line, trouble.column);
  const char* format = ProblemTexts[trouble.problem];
  // Formats that do not name the encoding leave the last argument unused, which printf permits for
  // surplus arguments.
  std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), format,
                static_cast<unsigned>(trouble.cp), CharsetName(settings_.to));
  return text;
}

}  // namespace recode
