// Drives the library from a script of one call per line, for the reference
// model in oracle.py.  Each line names an operation and its arguments
// (integers in decimal, strings in hexadecimal with "-" for the empty
// string); the answer to each line is one line on standard output.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/internal/compare.h"
#include "viet/marks.h"
#include "viet/syllable.h"
#include "viet/tone.h"

namespace {

// Decodes two hex digits per byte, so "62E0" becomes the bytes 0x62 0xE0. An odd last digit is
// dropped, and a pair that does not start with a hex digit makes std::stoi throw, which nothing
// here catches.
std::string FromHex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  // Testing i + 1 rather than size() - 1 keeps an empty string from wrapping the unsigned bound.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Stops at the first NUL. Empty text becomes "-", so every field of a space-separated answer stays
// present.
std::string ToHex(const char* s) {
  if (*s == '\0') return "-";
  std::string out;
  char buf[3];
  for (; *s != '\0'; ++s) {
    // Without the cast, a signed char 0xE0 would widen to FFFFFFE0 and be cut to "FF" by the
    // three-byte buffer.
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(*s));
    out += buf;
  }
  return out;
}

// Gives 0 to 255 whatever the sign of char, and makes a stream print a number instead of a
// character.
int Byte(char c) { return static_cast<unsigned char>(c); }

// The hexadecimal of every byte of s, NUL bytes included.
std::string ToHexAll(const std::string& s) {
  std::string out;
  char buf[3];
  for (char c : s) {
    std::snprintf(buf, sizeof buf, "%02X", Byte(c));
    out += buf;
  }
  return out.empty() ? "-" : out;
}

// Copies s into a fixed buffer of the size the keystroke path uses.
void Fill(char (&buf)[10], const std::string& s) {
  // Zeroing first supplies the terminator: at most 9 bytes are copied, so the tenth stays NUL and
  // longer input is cut.
  std::memset(buf, 0, sizeof buf);
  std::memcpy(buf, s.data(), s.size() < sizeof buf - 1 ? s.size() : sizeof buf - 1);
}

// Reads the arguments op needs from the rest of the line. Extraction is not checked, so a missing
// number counts as 0 and a missing string as empty.
std::string Run(std::istringstream& in, const std::string& op) {
  std::ostringstream out;
  int x = 0, y = 0, z = 0;
  std::string s, t, u;
  if (op == "cls") {
    in >> x;
    out << VnCharClass(x);
  } else if (op == "low") {
    in >> x;
    out << VnToLower(x);
  } else if (op == "up") {
    in >> x;
    out << VnToUpper(x);
  } else if (op == "cc") {
    in >> x >> y;
    out << VnCompareChar(x, y);
  } else if (op == "dec") {
    in >> x;
    // Each output starts as 'x', so one the call leaves alone shows up as 120 in the answer.
    char base = 'x', m1 = 'x', m2 = 'x';
    const int n = VnDecompose(x, base, m1, m2);
    out << n << ' ' << Byte(base) << ' ' << Byte(m1) << ' ' << Byte(m2);
  } else if (op == "app") {
    in >> x >> y;
    char ch = static_cast<char>(x);
    const int r = VnApplyMark(ch, y);
    out << r << ' ' << Byte(ch);
  } else if (op == "bl") {
    in >> x >> y;
    out << VnBaseLetter(x, y);
  } else if (op == "gk") {
    in >> x;
    out << VnGetMarkKey(x);
  } else if (op == "sk") {
    in >> x >> y;
    // The new key stays in force for the following lines, so the order of lines in a script
    // matters.
    VnSetMarkKey(x, y);
    out << "ok";
  } else if (op == "spl") {
    in >> s >> x;
    const std::string text = FromHex(s);
    SyllableParts parts;
    const int r = VnSplitSyllable(text.c_str(), parts, x);
    out << r;
    // The parts are printed only for a nonzero result; otherwise the answer is the lone 0.
    if (r != 0)
      out << ' ' << ToHex(parts.initial) << ' ' << ToHex(parts.vowel) << ' ' << ToHex(parts.final)
          << ' ' << ToHex(parts.marks);
  } else if (op == "cmp") {
    in >> s >> t >> x >> y;
    const std::string a = FromHex(s), b = FromHex(t);
    const int r = VnCompare(a.c_str(), b.c_str(), static_cast<unsigned>(x), y);
    // gDepth is read after the comparison has returned, in a statement of its own.
    out << r << ' ' << static_cast<int>(gDepth);
  } else if (op == "cmpk") {
    in >> s >> t >> x >> y;
    const std::string a = FromHex(s), b = FromHex(t);
    // Takes the same arguments and answers in the same form as cmp, but through prepared texts, so
    // the two routes can be checked against each other.
    const viet_compare::PreparedText pa = viet_compare::PrepareText(a.c_str());
    const viet_compare::PreparedText pb = viet_compare::PrepareText(b.c_str());
    const int r = viet_compare::ComparePrepared(pa, pb, static_cast<unsigned>(x), y);
    out << r << ' ' << static_cast<int>(gDepth);
  } else if (op == "vc") {
    in >> s >> x;
    // The temporary string lives until the end of the full expression, so the pointer holds during
    // the call.
    out << VnVowelCode(FromHex(s).c_str(), x);
  } else if (op == "pt") {
    in >> s >> t >> u >> x >> y;
    char initial[10], vowel[10], final[10];
    Fill(initial, FromHex(s));
    Fill(vowel, FromHex(t));
    Fill(final, FromHex(u));
    char key = static_cast<char>(x);
    // The call may change the buffers and key, so it finishes before they are printed.
    const int r = VnPlaceTone(initial, vowel, final, key, y);
    out << r << ' ' << ToHex(initial) << ' ' << ToHex(vowel) << ' ' << Byte(key);
  } else if (op == "tk") {
    in >> s >> x;
    std::string word = FromHex(s);
    const std::size_t length = word.size();
    const int r = VnTypeKey(word.data(), x);
    out << r << ' ' << ToHex(word.c_str()) << ' ' << (word.size() == length ? "same" : "resized");
  } else if (op == "tks") {
    in >> s >> x >> y;
    std::string word = FromHex(s);
    const std::size_t length = word.size();
    const int r = VnTypeKey(word.data(), x, y);
    out << r << ' ' << ToHex(word.c_str()) << ' ' << (word.size() == length ? "same" : "resized");
  } else if (op == "pts") {
    in >> s >> t >> u >> x >> y >> z;
    char initial[10], vowel[10], final[10];
    Fill(initial, FromHex(s));
    Fill(vowel, FromHex(t));
    Fill(final, FromHex(u));
    char key = static_cast<char>(x);
    const int r = VnPlaceTone(initial, vowel, final, key, y, z);
    out << r << ' ' << ToHex(initial) << ' ' << ToHex(vowel) << ' ' << Byte(key);
  } else if (op == "rs" || op == "rsat") {
    // rsat: the span starts at the text's second byte; the answer is the
    // text from there.
    in >> s >> x >> y;
    std::string text = FromHex(s);
    // rsat needs at least one byte of text, as substr(1) throws on an empty string.
    const std::size_t from = op == "rsat" ? 1 : 0;
    const int r = VnRestyleTone(text.data() + from, x, y);
    // ToHexAll keeps bytes behind a NUL visible, where ToHex would stop.
    out << r << ' ' << ToHexAll(text.substr(from));
  } else {
    // Even a blank or unrecognised line gets an answer, which keeps answers and script lines in
    // step.
    out << "unknown";
  }
  return out.str();
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string op;
    in >> op;
    std::cout << Run(in, op) << '\n';
  }
  return 0;
}
