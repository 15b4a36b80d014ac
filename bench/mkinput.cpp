// Builds the benchmark inputs from VISCII lines, the same bytes on every
// machine: its own random numbers (splitmix64) and its own shuffle, so no
// library's distribution or shuffle can change an input.
//
//   bench_mkinput shuffle SEED COUNT < lines > out
//       the lines in a fixed random order, the first COUNT of them (0: all)
//   bench_mkinput multipass SEED < syllables > out
//       30000 lines of three syllables each, 3000 whose key begins in each
//       of the ten ranges of multi-pass mode, so that every range fits in
//       one pass (at most 5999 lines) and the run reads the input ten times
//   bench_mkinput pairs SEED < syllables > out
//       35000 different words of two syllables, 3500 in each of the ten
//       ranges of multi-pass mode
//   bench_mkinput prose < roff > out
//       the text of man-page source lines without their roff: requests
//       other than headings and font changes left out, those kept as their
//       words, escapes taken out or written as the characters they stand
//       for; empty lines left out
//   bench_mkinput distinct < lines > out
//       each line once, where it first comes
//   bench_mkinput worstcase SEED > out
//       5999 lines that share a 200-character prefix and differ only in the
//       tones of the five syllables ba behind it: every comparison scans
//       the prefix and then goes to the syllable level
//   bench_mkinput lines SEED COUNT SYLLABLES TEXT > out
//       COUNT lines for vnsort, in the encoding of the two files: half of
//       them one to four syllables drawn from the lines of SYLLABLES,
//       joined by spaces, half a line drawn from TEXT (40 bytes a line on
//       average from hunspell-vi and manpages-vi); written as they are
//       made, so COUNT may run to billions
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "viet/chars.h"

namespace {

struct Random {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number below n; the slight bias of the modulo is the same everywhere.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

std::vector<std::string> ReadLines() {
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(std::cin, line)) lines.push_back(line);
  return lines;
}

void Shuffle(std::vector<std::string>& lines, Random& random) {
  for (std::size_t i = lines.size(); i > 1; --i) std::swap(lines[i - 1], lines[random.Below(i)]);
}

void WriteLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::cout << line << '\n';
}

// The bounds of the ten ranges of multi-pass mode without case folding.
constexpr unsigned char kBounds[11] = {0x00, 'O', 'c', 'd', 'g', 'l', 'n', 'p', 't', 'u', 0x7F};

int RangeOf(unsigned char c) {
  for (int r = 9; r > 0; --r)
    if (VnCompareChar(c, kBounds[r]) >= 0) return r;
  return 0;
}

// Returns the status after writing 10 * perRange lines of `words`
// syllables each, perRange whose key begins in each range of multi-pass
// mode; each line different from the others when distinct.
int Multipass(Random& random, int perRange, int words, bool distinct) {
  std::vector<std::string> syllables = ReadLines();
  if (syllables.empty()) return 1;
  int filled[10] = {};
  std::vector<std::string> out;
  std::set<std::string> seen;
  // Capitals bring lines into the two lowest ranges, which small letters
  // alone would leave nearly empty.
  for (std::size_t tries = 0; out.size() < 10 * static_cast<std::size_t>(perRange) && tries < 10000000; ++tries) {
    std::string line = syllables[random.Below(syllables.size())];
    for (int k = 1; k < words; ++k) line += ' ' + syllables[random.Below(syllables.size())];
    if (random.Below(4) == 0) line[0] = static_cast<char>(VnToUpper(line[0]));
    int r = RangeOf(static_cast<unsigned char>(line[0]));
    if (filled[r] == perRange) continue;
    if (distinct && !seen.insert(line).second) continue;
    ++filled[r];
    out.push_back(line);
  }
  if (out.size() != 10 * static_cast<std::size_t>(perRange)) {
    std::cerr << "bench_mkinput: too few syllables for every range\n";
    return 1;
  }
  WriteLines(out);
  return 0;
}

// Returns the text of a roff source line as a reader sees it, or nothing
// for a request that prints no words.  Headings (.SH, .SS) and the font
// macros (.B, .I, .BR, ...) keep their arguments, without quotes, the
// alternating ones joined without spaces; font escapes and the like go;
// a few named characters become what they stand for.
std::string StripRoff(const std::string& line) {
  std::string text = line;
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) {
    std::size_t end = 1;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    const std::string request = text.substr(1, end - 1);
    static const char* const kept[] = {"SH", "SS", "B", "I", "SM", "SB", "BR", "RB", "IR", "RI", "BI", "IB"};
    bool keep = false;
    for (const char* k : kept) keep = keep || request == k;
    if (!keep) return std::string();
    const bool alternating = request.size() == 2 && request != "SH" && request != "SS" && request != "SM" &&
                             request != "SB";
    std::string args;
    bool quoted = false;
    for (std::size_t i = end; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (c == ' ' && !quoted) {
        if (!alternating && !args.empty() && args.back() != ' ') args += ' ';
      } else {
        args += c;
      }
    }
    text = args;
  }
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) break;
    const char e = text[i];
    auto skipName = [&] {  // x, (xx or [name]
      if (i + 1 >= text.size()) return std::string();
      if (text[i + 1] == '(') {
        std::string name = text.substr(i + 2, 2);
        i += 3;
        return name;
      }
      if (text[i + 1] == '[') {
        const std::size_t close = text.find(']', i + 2);
        std::string name = text.substr(i + 2, close == std::string::npos ? std::string::npos : close - i - 2);
        i = close == std::string::npos ? text.size() : close;
        return name;
      }
      return std::string(1, text[++i]);
    };
    switch (e) {
      case '"':
        i = text.size();  // a comment to the end of the line
        break;
      case 'f':
      case '*':
      case 'n':
        skipName();
        break;
      case '(': {
        const std::string name = text.substr(i + 1, 2);
        i += 2;
        if (name == "aq") out += '\'';
        else if (name == "dq") out += '"';
        else if (name == "em" || name == "en" || name == "hy") out += '-';
        else if (name == "co") out += "(C)";
        break;
      }
      case '-':
        out += '-';
        break;
      case 'e':
      case '\\':
        out += '\\';
        break;
      case ' ':
      case '~':
        out += ' ';
        break;
      case '&':
      case ',':
      case '/':
      case ':':
      case '%':
      case '|':
      case '^':
        break;
      default:
        out += e;
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  std::size_t start = 0;
  while (start < out.size() && (out[start] == ' ' || out[start] == '\t')) ++start;
  return out.substr(start);
}

int Prose() {
  std::vector<std::string> out;
  for (const std::string& line : ReadLines()) {
    std::string text = StripRoff(line);
    if (!text.empty()) out.push_back(text);
  }
  WriteLines(out);
  return 0;
}

int Distinct() {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const std::string& line : ReadLines())
    if (seen.insert(line).second) out.push_back(line);
  WriteLines(out);
  return 0;
}

int Worstcase(Random& random) {
  // "người ta nói, " in VISCII, repeated, then spaces up to 200 characters:
  // the syllables behind it are words of their own.
  const std::string phrase = "ng\xDF\xB6i ta n\xF3i, ";
  std::string prefix;
  while (prefix.size() + phrase.size() <= 200) prefix += phrase;
  prefix.resize(200, ' ');
  // ba with no tone, acute, grave, hook above, tilde and dot below.
  const char* const tones[6] = {"a", "\xE1", "\xE0", "\xE4", "\xE3", "\xD5"};
  std::vector<std::string> lines;
  for (int i = 0; i < 5999; ++i) {
    std::string line = prefix;
    int n = i;
    for (int k = 0; k < 5; ++k) {
      line += k == 0 ? "b" : " b";
      line += tones[n % 6];
      n /= 6;
    }
    lines.push_back(line);
  }
  Shuffle(lines, random);
  WriteLines(lines);
  return 0;
}

std::vector<std::string> ReadLinesOf(const char* path) {
  std::vector<std::string> lines;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return lines;
  std::string line;
  for (int ch; (ch = std::fgetc(f)) != EOF;) {
    if (ch != '\n') {
      line += static_cast<char>(ch);
    } else if (!line.empty()) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::fclose(f);
  return lines;
}

int Lines(Random& random, std::size_t count, const char* syllablePath, const char* textPath) {
  const std::vector<std::string> syllables = ReadLinesOf(syllablePath);
  const std::vector<std::string> text = ReadLinesOf(textPath);
  if (syllables.empty() || text.empty()) {
    std::cerr << "bench_mkinput: no syllables or no text lines\n";
    return 1;
  }
  std::string out;
  out.reserve(1 << 20);
  for (std::size_t i = 0; i < count; ++i) {
    if (random.Below(2) == 0) {
      out += text[random.Below(text.size())];
    } else {
      for (std::size_t n = 1 + random.Below(4); n > 0; --n) {
        out += syllables[random.Below(syllables.size())];
        if (n > 1) out += ' ';
      }
    }
    out += '\n';
    if (out.size() >= (1 << 20) - 4096) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::string what = argc > 1 ? argv[1] : "";
  if (argc < 3 && what != "prose" && what != "distinct") {
    std::cerr << "usage: bench_mkinput shuffle SEED COUNT | multipass SEED | pairs SEED | worstcase SEED"
                 " | lines SEED COUNT SYLLABLES TEXT | prose | distinct\n";
    return 2;
  }
  if (what == "prose") return Prose();
  if (what == "distinct") return Distinct();
  Random random{std::strtoull(argv[2], nullptr, 10)};
  if (what == "shuffle" && argc == 4) {
    std::vector<std::string> lines = ReadLines();
    Shuffle(lines, random);
    const std::size_t count = std::strtoull(argv[3], nullptr, 10);
    if (count != 0 && count < lines.size()) lines.resize(count);
    WriteLines(lines);
    return 0;
  }
  if (what == "multipass") return Multipass(random, 3000, 3, false);
  if (what == "pairs") return Multipass(random, 3500, 2, true);
  if (what == "worstcase") return Worstcase(random);
  if (what == "lines" && argc == 6) return Lines(random, std::strtoull(argv[3], nullptr, 10), argv[4], argv[5]);
  std::cerr << "bench_mkinput: unknown input " << what << '\n';
  return 2;
}
