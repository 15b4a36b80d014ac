#include "recode/convert.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "recode/translit.h"
#include "viet/chars.h"
#include "viet/tone.h"
#include "viet/unicode.h"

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

// Returns true when the bytes from p to end begin a UTF-8 character that
// the next piece of text may complete: a lead byte with only continuation
// bytes after it, fewer than it needs.
bool CutShort(const unsigned char* p, const unsigned char* end) {
  const unsigned lead = *p;
  const long need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC0 || lead >= 0xF8 || end - p >= need) return false;
  for (const unsigned char* q = p + 1; q < end; ++q)
    if ((*q & 0xC0) != 0x80) return false;
  return true;
}

constexpr unsigned char ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// Returns true when the eight bytes at p are all printable ASCII, 0x20 to
// 0x7F: no line end, no control, nothing above ASCII.
bool AllPrintable(const unsigned char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  // A byte below 0x20 borrows into its high bit when 0x20 is taken off it.
  return ((x | (x - 0x20 * kOnes)) & kHigh) == 0;
}

// Returns nothing; counts trouble in tally, keeping the first by position.
void Count(Tally& tally, const Trouble& trouble) {
  ++tally.count;
  if (tally.first.line == 0 || (tally.first.line == trouble.line && trouble.column < tally.first.column))
    tally.first = trouble;
}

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

bool CanWrite(Charset to, char32_t cp) {
  switch (to) {
    case CHARSET_UTF8: return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    case CHARSET_VISCII: return VnUnicodeToViscii(cp) >= 0;
    case CHARSET_VIQR:
    case CHARSET_VIQR_TYPED: return cp < 0x80 || VnUnicodeToViscii(cp) >= 0;
  }
  return false;
}

Converter::Converter(const Settings& settings)
    : settings_(settings), restyle_(settings.tones == TONE_STYLE_OLD || settings.tones == TONE_STYLE_NEW) {
  for (int b = 0; b < 0x80; ++b) {
    // A line end moves the position the messages give; the VISCII capitals
    // among the controls are letters; in VIQR a byte may join the one
    // before it.  Every other ASCII byte is itself in every encoding.
    bool plain = b != '\n';
    if (settings_.from == CHARSET_VIQR || settings_.from == CHARSET_VIQR_TYPED || settings_.to != CHARSET_UTF8)
      plain = plain && VnUnicodeToViscii(static_cast<char32_t>(b)) == b;
    if (settings_.from == CHARSET_VIQR || settings_.to == CHARSET_VIQR) plain = plain && !keys_.Joins(static_cast<unsigned char>(b));
    // Restyling looks at every letter: nothing passes unseen.
    plain_[static_cast<std::size_t>(b)] = plain && !restyle_ ? 1 : 0;
  }
  printable_plain_ = true;
  for (int b = 0x20; b < 0x80; ++b) printable_plain_ = printable_plain_ && plain_[static_cast<std::size_t>(b)];
  for (int code = 0; code < 256; ++code)
    letter_[static_cast<std::size_t>(code)] = VnCharClass(code) >= CLASS_VOWEL ? 1 : 0;
  // Not the controls whose VISCII codes are capitals: U+0002 is no letter.
  for (int b = 0; b < 0x80; ++b)
    ascii_letter_[static_cast<std::size_t>(b)] =
        letter_[static_cast<std::size_t>(b)] && VnUnicodeToViscii(static_cast<char32_t>(b)) == b ? 1 : 0;
}

char* Converter::Encode(char32_t cp, char* out) {
  switch (settings_.to) {
    case CHARSET_UTF8: return CanWrite(CHARSET_UTF8, cp) ? VnEncodeUtf8(cp, out) : nullptr;
    case CHARSET_VISCII: {
      const int code = VnUnicodeToViscii(cp);
      if (code < 0) return nullptr;
      *out++ = static_cast<char>(code);
      return out;
    }
    case CHARSET_VIQR:
    case CHARSET_VIQR_TYPED: return viqr_.Put(cp, out);
  }
  return nullptr;
}

bool Converter::Write(char32_t cp, long line, long column, char*& out) {
  if (!restyle_) return Put(cp, line, column, out);
  const int code = VnUnicodeToViscii(cp);
  if (code >= 0 && letter_[static_cast<std::size_t>(code)]) {
    if (long_word_) return Put(cp, line, column, out);
    if (word_length_ == 0) word_line_ = line, word_column_ = column;
    word_[word_length_++] = static_cast<char>(code);
    // No syllable of more than six letters has a tone to move.
    if (word_length_ > kMaxRestyled) {
      EndWord(out);
      long_word_ = true;
    }
    return true;
  }
  EndWord(out);
  long_word_ = false;
  return Put(cp, line, column, out);
}

void Converter::EndWord(char*& out) {
  if (word_length_ == 0) return;
  if (word_length_ <= kMaxRestyled && VnRestyleTone(word_, word_length_, settings_.tones))
    Count(restyled_, {word_line_, word_column_, PROBLEM_NONE, 0});
  for (int i = 0; i < word_length_; ++i) out = Encode(VnVisciiToUnicode(word_[i]), out);  // letters: never refused
  word_length_ = 0;
}

bool Converter::Put(char32_t cp, long line, long column, char*& out) {
  if (char* end = Encode(cp, out)) {
    out = end;
    return true;
  }
  return Reject({line, column, PROBLEM_UNWRITABLE, cp}, out);
}

bool Converter::Reject(const Trouble& trouble, char*& out) {
  if (trouble.problem == PROBLEM_UNWRITABLE && settings_.translit && StandIn(trouble, out)) return true;
  switch (settings_.policy) {
    case POLICY_STOP: stopped_ = trouble; return false;
    case POLICY_DROP: Count(skipped_, trouble); return true;
    case POLICY_REPLACE:
      Count(skipped_, trouble);
      // The command line makes sure the replacement can be written.
      if (char* end = Encode(settings_.replacement, out)) out = end;
      return true;
  }
  return false;
}

// The most a stand-in writes: in VIQR each of its characters may need the
// escape key, and it stands for a character of two UTF-8 bytes or more.
static_assert(2 * TRANSLIT_MAX_LENGTH <= 4 * 2, "a stand-in can outgrow MaxOutput");

bool Converter::StandIn(const Trouble& trouble, char*& out) {
  const std::optional<std::string_view> text = Transliterate(trouble.cp);
  if (!text) return false;
  Count(translit_, trouble);
  for (const char c : *text) out = Encode(static_cast<unsigned char>(c), out);  // ASCII: written everywhere
  return true;
}

bool Converter::Unreadable(const Trouble& trouble, char*& out) {
  // Dropped bytes go before letters are joined, so the marks on either
  // side of them still meet; anything else stands between them.
  if (settings_.policy == POLICY_DROP) {
    Count(skipped_, trouble);
    return true;
  }
  CloseLetter(out);
  if (settings_.from == CHARSET_VIQR) {
    ViqrReader::Held held;
    if (viqr_reader_.Release(held) && !Write(held.cp, held.line, held.column, out)) return false;
  }
  if (settings_.from == CHARSET_VIQR_TYPED) {
    TypedViqrReader::Out released;
    typed_reader_.Release(released);
    for (int i = 0; i < released.n; ++i)
      if (!Write(released.cp[i], trouble.line, released.column[i], out)) return false;
  }
  EndWord(out);
  return Reject(trouble, out);
}

template <Charset kTo>
inline void Converter::CloseLetterAs(char*& out) {
  if (open_ < 0) return;
  if (restyle_) {
    Write(VnVisciiToUnicode(open_), open_line_, open_column_, out);  // a letter: never refused
  } else if constexpr (kTo == CHARSET_VISCII) {
    *out++ = static_cast<char>(open_);
  } else if constexpr (kTo == CHARSET_UTF8) {
    out = VnEncodeUtf8(VnVisciiToUnicode(open_), out);
  } else {
    out = viqr_.Put(VnVisciiToUnicode(open_), out);
  }
  open_ = -1;
}

void Converter::CloseLetter(char*& out) {
  switch (settings_.to) {
    case CHARSET_VISCII: CloseLetterAs<CHARSET_VISCII>(out); break;
    case CHARSET_UTF8: CloseLetterAs<CHARSET_UTF8>(out); break;
    case CHARSET_VIQR:
    case CHARSET_VIQR_TYPED: CloseLetterAs<CHARSET_VIQR>(out); break;
  }
}

bool Converter::TakeCharacter(char32_t cp, char*& out) {
  // Every combining mark lies at U+0300 or beyond: the ASCII and Latin-1
  // that most text is made of never asks.
  if (open_ >= 0 && cp >= 0x0300) {
    const int joined = VnJoinMark(open_, cp);
    if (joined >= 0) {
      open_ = joined;
      return true;
    }
  }
  // A mark that did not join closes the letter before it, and only a letter
  // takes marks: a mark has no VISCII code, so it opens none.
  CloseLetter(out);
  const int code = VnUnicodeToViscii(cp);
  if (code >= 0 && letter_[static_cast<std::size_t>(code)]) {
    open_ = code;
    open_line_ = line_;
    open_column_ = column_;
    return true;
  }
  return Write(cp, line_, column_, out);
}

// One copy of the loop for each output encoding, so that writing a letter
// is a store or two, not a choice among encodings.
template <Charset kTo>
std::size_t Converter::ReadUtf8As(const unsigned char* const text, std::size_t n, bool last, char*& out) {
  const unsigned char* p = text;
  const unsigned char* const end = text + n;
  if (at_start_) {
    // A byte-order mark at the very start is a signature, not text.
    std::size_t k = 0;
    while (k < 3 && k < n && p[k] == ByteOrderMark[k]) ++k;
    if (k < 3 && k == n && !last) return 0;
    if (k == 3) p += 3;
    at_start_ = false;
  }
  while (p < end) {
    if (*p < 0x80) {
      // A run of bytes that are themselves goes out as it is, but for a
      // letter at its end, which a mark may still join.
      const unsigned char* q = p;
      if (printable_plain_)
        while (end - q >= 8 && AllPrintable(q)) q += 8;
      while (q < end && plain_[*q]) ++q;
      if (q > p) {
        CloseLetterAs<kTo>(out);
        const bool open = ascii_letter_[q[-1]] != 0;
        const auto length = static_cast<std::size_t>(q - p) - (open ? 1 : 0);
        std::memcpy(out, p, length);
        out += length;
        column_ += static_cast<long>(length);
        if constexpr (kTo == CHARSET_VIQR)
          if (length > 0) viqr_.Plain(static_cast<char>(p[length - 1]));
        p = q;
        if (open) {
          open_ = q[-1];
          open_line_ = line_;
          open_column_ = ++column_;
        }
        continue;
      }
      const unsigned char b = *p++;
      ++column_;
      if (!TakeCharacter(b, out)) return n;
      if (b == '\n') ++line_, column_ = 0;
      continue;
    }
    const unsigned lead = *p;
    char32_t cp;
    if (lead >= 0xC2 && lead < 0xE0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      cp = (lead & 0x1Fu) << 6 | (p[1] & 0x3Fu);
      p += 2;
    } else if (lead >= 0xE1 && lead < 0xF0 && lead != 0xED && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
               (p[2] & 0xC0) == 0x80) {
      // No overlong form or surrogate begins with these leads.
      cp = (lead & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
      p += 3;
    } else {
      if (!last && CutShort(p, end)) break;
      const Utf8Char c = VnDecodeUtf8(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
      p += c.length;
      ++column_;
      if (c.error != UTF8_OK) {
        if (!Unreadable({line_, column_, c.error, c.value}, out)) return n;
        continue;
      }
      if (!TakeCharacter(c.value, out)) return n;
      continue;
    }
    ++column_;
    // Most characters are letters that no mark follows: they go straight
    // to where a mark may still join them.
    if (cp < 0x0300 || cp > 0x036F) {  // no combining mark
      const int code = VnUnicodeToViscii(cp);
      if (code >= 0 && letter_[static_cast<std::size_t>(code)]) {
        CloseLetterAs<kTo>(out);
        open_ = code;
        open_line_ = line_;
        open_column_ = column_;
        continue;
      }
    }
    if (!TakeCharacter(cp, out)) return n;
  }
  if (last) CloseLetterAs<kTo>(out), EndWord(out);
  return static_cast<std::size_t>(p - text);
}

std::size_t Converter::ReadUtf8(const unsigned char* const text, std::size_t n, bool last, char*& out) {
  switch (settings_.to) {
    case CHARSET_VISCII: return ReadUtf8As<CHARSET_VISCII>(text, n, last, out);
    case CHARSET_UTF8: return ReadUtf8As<CHARSET_UTF8>(text, n, last, out);
    case CHARSET_VIQR:
    case CHARSET_VIQR_TYPED: return ReadUtf8As<CHARSET_VIQR>(text, n, last, out);
  }
  return n;
}

std::size_t Converter::ReadViscii(const unsigned char* const text, std::size_t n, bool last, char*& out) {
  if (restyle_) {
    for (std::size_t i = 0; i < n; ++i) {
      ++column_;
      Write(VnVisciiToUnicode(text[i]), line_, column_, out);
      if (text[i] == '\n') ++line_, column_ = 0;
    }
    if (last) EndWord(out);
    return n;
  }
  // Every VISCII code is a character that every encoding holds.
  switch (settings_.to) {
    case CHARSET_VISCII: std::memcpy(out, text, n), out += n; break;
    case CHARSET_UTF8:
      for (std::size_t i = 0; i < n; ++i) out = VnEncodeUtf8(VnVisciiToUnicode(text[i]), out);
      break;
    case CHARSET_VIQR:
    case CHARSET_VIQR_TYPED:
      for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && plain_[text[j]]) ++j;
        if (j > i) {
          std::memcpy(out, text + i, j - i);
          out += j - i;
          viqr_.Plain(static_cast<char>(text[j - 1]));
          i = j;
          continue;
        }
        out = viqr_.Put(VnVisciiToUnicode(text[i++]), out);
      }
      break;
  }
  return n;
}

std::size_t Converter::ReadViqr(const unsigned char* const text, std::size_t n, bool last, char*& out) {
  ViqrReader::Held held;
  for (std::size_t i = 0; i < n;) {
    // In a run of bytes that join nothing, each ends the character before
    // it: all but the last go out as they are.
    std::size_t j = i;
    while (j < n && plain_[text[j]]) ++j;
    if (j - i > 1) {
      if (viqr_reader_.Release(held) && !Write(held.cp, held.line, held.column, out)) return n;
      const std::size_t length = j - i - 1;
      std::memcpy(out, text + i, length);
      out += length;
      column_ += static_cast<long>(length);
      if (settings_.to == CHARSET_VIQR) viqr_.Plain(static_cast<char>(text[j - 2]));
      i += length;
    }
    const unsigned char b = text[i++];
    ++column_;
    if (b >= 0x80) {
      if (!Unreadable({line_, column_, PROBLEM_NOT_ASCII, b}, out)) return n;
      continue;
    }
    if (viqr_reader_.Take(b, line_, column_, held) && !Write(held.cp, held.line, held.column, out)) return n;
    if (b == '\n') ++line_, column_ = 0;
  }
  if (last && viqr_reader_.Release(held) && !Write(held.cp, held.line, held.column, out)) return n;
  if (last) EndWord(out);
  return n;
}

std::size_t Converter::ReadTypedViqr(const unsigned char* const text, std::size_t n, bool last, char*& out) {
  TypedViqrReader::Out released;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = text[i];
    ++column_;
    if (b >= 0x80) {
      if (!Unreadable({line_, column_, PROBLEM_NOT_ASCII, b}, out)) return n;
      continue;
    }
    released.n = 0;
    typed_reader_.Take(b, column_, released);
    for (int k = 0; k < released.n; ++k)
      if (!Write(released.cp[k], line_, released.column[k], out)) return n;
    if (b == '\n') ++line_, column_ = 0;
  }
  if (last) {
    released.n = 0;
    typed_reader_.Release(released);
    for (int k = 0; k < released.n; ++k)
      if (!Write(released.cp[k], line_, released.column[k], out)) return n;
    EndWord(out);
  }
  return n;
}

std::size_t Converter::Convert(const char* text, std::size_t n, bool last, char*& out) {
  if (Stopped()) return n;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  switch (settings_.from) {
    case CHARSET_UTF8: return ReadUtf8(bytes, n, last, out);
    case CHARSET_VISCII: return ReadViscii(bytes, n, last, out);
    case CHARSET_VIQR: return ReadViqr(bytes, n, last, out);
    case CHARSET_VIQR_TYPED: return ReadTypedViqr(bytes, n, last, out);
  }
  return n;
}

bool Converter::ConvertAll(std::string_view text, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + MaxOutput(text.size()));
  char* end = out.data() + start;
  Convert(text.data(), text.size(), true, end);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return !Stopped();
}

void Converter::DescribeTo(const Trouble& trouble, char (&text)[kDescriptionSize]) const {
  const int n = std::snprintf(text, sizeof text, "line %ld, column %ld: ", trouble.line, trouble.column);
  const char* format = ProblemTexts[trouble.problem];
  std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), format,
                static_cast<unsigned>(trouble.cp), CharsetName(settings_.to));
}

std::string Converter::Describe(const Trouble& trouble) const {
  char text[kDescriptionSize];
  DescribeTo(trouble, text);
  return text;
}

}  // namespace recode
