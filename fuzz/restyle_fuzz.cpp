// VnRestyleTone on every short span of an arbitrary text, and keystrokes in
// both tone styles.
//
// Input: one byte of switches; when its low bit is set, the next ten bytes
// are a mark-key table, under which every span is restyled once more (the
// keys are put back afterwards).  The rest, up to 48 bytes, is the text.
//
// Each span of up to eight bytes is restyled in both styles as the only bytes
// of a heap block, so that a read past it is caught.  The laws checked:
// the result is 0 or 1; 0 changes nothing; 1 changes two neighbouring
// letters, one losing its tone and the other taking the same tone, each
// keeping its base letter, modifier and case; restyling the result in the
// same style gives 0 and in the other style gives the span back; a style
// that is neither gives 0; a negative length on a terminated copy gives what
// the length gives; no mark-key table changes a result.  Under the initial
// keys the restyle agrees with keystrokes: a syllable spelt as keystrokes
// place its one tone in one style restyles to the way they place it in the
// other, and a syllable without a tone typed in the new style is the old
// style's keystroke restyled.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/check.h"
#include "viet/chars.h"
#include "viet/marks.h"
#include "viet/syllable.h"
#include "viet/tone.h"

namespace {

constexpr std::size_t kMaxText = 48;
constexpr std::size_t kMaxSpan = 8;
constexpr char kInitialKeys[10] = {'\'', '`', '?', '~', '.', '(', '^', '+', 'd', '\\'};

// The tone key of ch under the initial keys, or NUL.
char ToneKey(char ch) {
  char base = '\0', mark1 = '\0', mark2 = '\0';
  VnDecompose(ch, base, mark1, mark2);
  for (int i = 0; i < 5; ++i)
    if (mark1 == kInitialKeys[i] || mark2 == kInitialKeys[i]) return kInitialKeys[i];
  return '\0';
}

// Restyles span as the only bytes of a heap block and returns the result,
// with the bytes afterwards in after.
int RestyleExact(const std::string& span, int style, std::string& after) {
  std::unique_ptr<char[]> block(new char[span.size() + 1]);
  char* bytes = block.get() + 1;  // block[0] lies before the span, not after it
  std::memcpy(bytes, span.data(), span.size());
  const int r = VnRestyleTone(bytes, static_cast<int>(span.size()), style);
  after.assign(bytes, span.size());
  return r;
}

// Returns word (terminated) with key typed on it in style.
std::string Typed(const std::string& word, char key, int style) {
  std::string typed = word;
  VnTypeKey(typed.data(), key, style);
  return typed;
}

void CheckChange(const std::string& span, const std::string& after, int r) {
  FUZZ_CHECK(r == 0 || r == 1);
  std::size_t changed = 0, first = span.size();
  for (std::size_t i = 0; i < span.size(); ++i)
    if (span[i] != after[i]) {
      ++changed;
      if (first == span.size()) first = i;
    }
  if (r == 0) {
    FUZZ_CHECK(changed == 0);
    return;
  }
  FUZZ_CHECK(changed == 2 && first + 1 < span.size() && span[first + 1] != after[first + 1]);
  const std::size_t from = ToneKey(span[first]) != '\0' ? first : first + 1;
  const std::size_t to = from == first ? first + 1 : first;
  FUZZ_CHECK(ToneKey(span[from]) != '\0' && ToneKey(span[to]) == '\0');
  FUZZ_CHECK(ToneKey(after[to]) == ToneKey(span[from]) && ToneKey(after[from]) == '\0');
  for (std::size_t i : {from, to}) FUZZ_CHECK(VnBaseLetter(span[i], 1) == VnBaseLetter(after[i], 1));
}

// The span as keystrokes would spell it: letters without a tone, then its
// one tone key typed in each style.  False when the span is no syllable or
// holds no tone or two.
bool Retyped(const std::string& span, std::string& old, std::string& now) {
  SyllableParts parts;
  if (span.empty() || static_cast<std::size_t>(VnSplitSyllable(span.c_str(), parts, SPLIT_QU_GI)) != span.size())
    return false;
  std::string plain = span;
  char key = '\0';
  int tones = 0;
  for (char& ch : plain)
    if (const char k = ToneKey(ch); k != '\0') {
      key = k;
      ++tones;
      ch = static_cast<char>(VnBaseLetter(ch, 1));
    }
  if (tones != 1) return false;
  old = Typed(plain, key, TONE_STYLE_OLD);
  now = Typed(plain, key, TONE_STYLE_NEW);
  return true;
}

void CheckSpan(const std::string& span) {
  std::string after[2];
  for (int style : {TONE_STYLE_OLD, TONE_STYLE_NEW}) {
    const int r = RestyleExact(span, style, after[style]);
    CheckChange(span, after[style], r);
    std::string again;
    FUZZ_CHECK(RestyleExact(after[style], style, again) == 0);
    if (r == 1) {
      FUZZ_CHECK(RestyleExact(after[style], 1 - style, again) == 1 && again == span);
    }
    if (span.find('\0') == std::string::npos) {
      std::string terminated = span;
      FUZZ_CHECK(VnRestyleTone(terminated.data(), -1, style) == r && terminated == after[style]);
    }
  }
  // Restyling in both styles: one of the two leaves the span alone.
  FUZZ_CHECK(after[0] == span || after[1] == span);
  std::string ignored;
  FUZZ_CHECK(RestyleExact(span, 2, ignored) == 0 && ignored == span);
  FUZZ_CHECK(RestyleExact(span, -1, ignored) == 0 && ignored == span);

  std::string old, now;
  if (Retyped(span, old, now)) {
    if (span == old) FUZZ_CHECK(after[TONE_STYLE_NEW] == now);
    if (span == now) FUZZ_CHECK(after[TONE_STYLE_OLD] == old);
  }
}

// Keystrokes on a syllable without tones: the new style is the old one
// restyled, for every tone and modifier key.
void CheckTyping(const std::string& word) {
  SyllableParts parts;
  const int length = VnSplitSyllable(word.c_str(), parts, SPLIT_QU_GI);
  if (length == 0) return;
  for (int i = 0; i < length; ++i)
    if (ToneKey(word[static_cast<std::size_t>(i)]) != '\0') return;
  for (char key : {'\'', '`', '?', '~', '.', '(', '^', '+'}) {
    const std::string old = Typed(word, key, TONE_STYLE_OLD);
    const std::string now = Typed(word, key, TONE_STYLE_NEW);
    std::string restyled = old;
    VnRestyleTone(restyled.data(), length, TONE_STYLE_NEW);
    FUZZ_CHECK(restyled == now);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool replaceKeys = (data[0] & 1) != 0;
  std::size_t at = 1;
  char keys[10] = {};
  if (replaceKeys) {
    if (size < 11) return 0;
    std::memcpy(keys, data + 1, 10);
    at = 11;
  }
  const std::size_t n = size - at < kMaxText ? size - at : kMaxText;
  const std::string text(reinterpret_cast<const char*>(data + at), n);

  for (std::size_t from = 0; from < n; ++from) {
    for (std::size_t length = 0; length <= kMaxSpan && from + length <= n; ++length) {
      const std::string span = text.substr(from, length);
      CheckSpan(span);
      if (!replaceKeys) continue;
      std::string plain[2], keyed[2];
      for (int style : {TONE_STYLE_OLD, TONE_STYLE_NEW}) RestyleExact(span, style, plain[style]);
      for (int i = 0; i < 10; ++i) VnSetMarkKey(i, keys[i]);
      for (int style : {TONE_STYLE_OLD, TONE_STYLE_NEW}) RestyleExact(span, style, keyed[style]);
      for (int i = 0; i < 10; ++i) VnSetMarkKey(i, kInitialKeys[i]);
      FUZZ_CHECK(plain[0] == keyed[0] && plain[1] == keyed[1]);
    }
    CheckTyping(std::string(text.c_str() + from));
  }
  return 0;
}
