#include "recode/cli.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "viet/tone.h"
#include "viet/utf8.h"

#ifndef TALVEK_VERSION
#define TALVEK_VERSION "unknown"
#endif

namespace recode {
namespace {

constexpr const char* UsageLines[] = {
    "Usage: vnrecode -f FROM -t TO [-c | -r CHAR] [--tones=old|new]",
    "Converts Vietnamese text from standard input to standard output.",
    "",
    "  -f, --from=FROM  the input encoding: viscii, utf-8, viqr or viqr-typed",
    "  -t, --to=TO      the output encoding: viscii, utf-8 or viqr; TO//translit writes",
    "                   typographic marks and foreign letters that TO lacks in ASCII (\u201c as \")",
    "  -c               drop characters that are invalid or that TO cannot hold",
    "  -r CHAR          write CHAR in place of such characters",
    "      --tones=old  put the tone of open oa, oe and uy on the first vowel: hòa, khỏe, thúy",
    "      --tones=new  put it on the second: hoà, khoẻ, thuý",
    "      --help       show this text and exit",
    "      --version    show the version and exit",
    "",
    "UTF-8 may come composed, decomposed or mixed; Vietnamese letters are written composed.",
    "A byte-order mark at the start of UTF-8 input is skipped.",
    "viqr-typed reads mark keys typed after the whole syllable, as in nguoi++`.",
    "Without -c or -r the first such character stops the conversion with exit status 1.",
};

void Usage(std::FILE* out) {
  for (const char* line : UsageLines) std::fprintf(out, "%s\n", line);
}

// The code point of an argument that must be exactly one UTF-8 character,
// or -1.
long OneCharacter(std::string_view arg) {
  if (arg.empty()) return -1;
  const Utf8Char c = VnDecodeUtf8(arg.data(), arg.size());
  if (c.error != UTF8_OK || static_cast<std::size_t>(c.length) != arg.size()) return -1;
  return static_cast<long>(c.value);
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Returns true when text is word in any case (word in small letters).
bool SameLetters(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}


}  // namespace

std::string ParseArgs(int argc, char* const* argv, Settings& settings, Action& action) {
  action = ACTION_RUN;
  settings = Settings{};
  bool have_from = false, have_to = false, drop = false, replace = false;
  std::string_view replacement;

  // Takes the value of one -f, -t or -r (or --from, --to).
  const auto take = [&](char option, std::string_view value) -> std::string {
    Charset charset;
    switch (option) {
      case 'f':
        if (!ParseCharset(value, charset)) return "unknown encoding " + Quoted(value) + " (viscii, utf-8, viqr, viqr-typed)";
        settings.from = charset;
        have_from = true;
        return "";
      case 'r':
        replacement = value;
        replace = true;
        return "";
      case 't': {
        // iconv's way of asking for ASCII stand-ins: -t viscii//translit.
        const std::size_t slashes = value.find("//");
        const std::string_view suffix = slashes == std::string_view::npos ? "" : value.substr(slashes + 2);
        if (slashes != std::string_view::npos) {
          if (!SameLetters(suffix, "translit")) return "unknown suffix " + Quoted(value.substr(slashes)) + " (//translit)";
          value = value.substr(0, slashes);
          settings.translit = true;
        }
        if (!ParseCharset(value, charset)) return "unknown encoding " + Quoted(value) + " (viscii, utf-8, viqr)";
        if (charset == CHARSET_VIQR_TYPED) return "viqr-typed is read only; write viqr";
        settings.to = charset;
        have_to = true;
        return "";
      }
    }
    return "";
  };

  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      const std::string_view body = arg.substr(2);
      const std::size_t eq = body.find('=');
      const std::string_view name = body.substr(0, eq);
      if (name == "help" && eq == std::string_view::npos) {
        action = ACTION_HELP;
        return "";
      }
      if (name == "version" && eq == std::string_view::npos) {
        action = ACTION_VERSION;
        return "";
      }
      if (name != "from" && name != "to" && name != "tones") return "unknown option " + Quoted(arg);
      std::string_view value;
      if (eq != std::string_view::npos) {
        value = body.substr(eq + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return "option " + Quoted(arg) + " needs a value";
      }
      if (name == "tones") {
        if (value == "old") {
          settings.tones = TONE_STYLE_OLD;
        } else if (value == "new") {
          settings.tones = TONE_STYLE_NEW;
        } else {
          return "unknown tone placement " + Quoted(value) + " (old, new)";
        }
        continue;
      }
      if (std::string error = take(name == "from" ? 'f' : 't', value); !error.empty()) return error;
      continue;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    // Bundled short options, getopt style: -cf utf-8 and -fviscii both work.
    for (std::size_t j = 1; j < arg.size(); ++j) {
      const char option = arg[j];
      if (option == 'c') {
        drop = true;
        continue;
      }
      if (option != 'f' && option != 'r' && option != 't')
        return "unknown option " + Quoted(std::string("-") + option);
      std::string_view value;
      if (j + 1 < arg.size()) {
        value = arg.substr(j + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return "option " + Quoted(std::string("-") + option) + " needs a value";
      }
      if (std::string error = take(option, value); !error.empty()) return error;
      break;
    }
  }
  if (i < argc) return "unexpected argument " + Quoted(argv[i]) + ": vnrecode reads standard input only";
  if (!have_from || !have_to) return "both -f FROM and -t TO are needed";
  if (drop && replace) return "-c and -r exclude each other";
  if (drop) settings.policy = POLICY_DROP;
  if (replace) {
    const long cp = OneCharacter(replacement);
    if (cp < 0) return "-r takes exactly one character, not " + Quoted(replacement);
    settings.replacement = static_cast<char32_t>(cp);
    if (!CanWrite(settings.to, settings.replacement))
      return "the replacement " + Quoted(replacement) + " cannot be written in " + CharsetName(settings.to);
    settings.policy = POLICY_REPLACE;
  }
  return "";
}

namespace {

// The pieces the input is read in, and room for the most their conversion
// can take.  Static, so that a run needs no memory beyond what it started
// with, however long its lines.
char InputBlock[RECODE_PIECE];
char OutputBlock[Converter::MaxOutput(RECODE_PIECE)];

// Returns the number of bytes read into buffer (0 at the end of the input),
// or -1 with errno set.  A stream with a descriptor is read with read(2), so
// that a piece goes on as soon as it arrives, not once the block is full.
ssize_t ReadSome(std::FILE* in, char* buffer, std::size_t size) {
  const int fd = fileno(in);
  if (fd < 0) {
    const std::size_t n = std::fread(buffer, 1, size, in);
    return n == 0 && std::ferror(in) ? -1 : static_cast<ssize_t>(n);
  }
  ssize_t n;
  do n = read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

int RecodeCommand(int argc, char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err, std::size_t piece);

// Returns the way out that the message names after a character stopped
// the conversion.
const char* WayOut(const Settings& settings, const Trouble& trouble) {
  if (trouble.problem != PROBLEM_UNWRITABLE || settings.translit) return " (use -c or -r CHAR)";
  switch (settings.to) {
    case CHARSET_VISCII: return " (use -c, -r CHAR or -t viscii//translit)";
    case CHARSET_VIQR:
    case CHARSET_VIQR_TYPED: return " (use -c, -r CHAR or -t viqr//translit)";
    case CHARSET_UTF8: break;  // holds every character
  }
  return " (use -c or -r CHAR)";
}

void Report(std::FILE* err, const Tally& tally, const char* what) {
  if (tally.count == 0) return;
  std::fprintf(err, "vnrecode: %ld character%s %s, the first at line %ld, column %ld\n", tally.count,
               tally.count == 1 ? "" : "s", what, tally.first.line, tally.first.column);
}

}  // namespace

int Recode(const Settings& settings, std::FILE* in, std::FILE* out, std::FILE* err, std::size_t piece) {
  if (piece == 0 || piece > RECODE_PIECE) piece = RECODE_PIECE;
  Converter converter(settings);
  int status = RECODE_OK;
  std::size_t held = 0;  // bytes at the start of InputBlock left over from the last piece
  for (bool last = false; !last && !converter.Stopped();) {
    // Never fewer than one byte: a piece may be shorter than what it holds over.
    const ssize_t n = ReadSome(in, InputBlock + held, std::min(piece, RECODE_PIECE - held));
    if (n < 0) {
      std::fprintf(err, "vnrecode: read error: %s\n", std::strerror(errno));
      status = RECODE_FAILURE;
      // What was read converts still; the last character may be cut short.
    }
    last = n <= 0;
    const std::size_t have = held + static_cast<std::size_t>(n > 0 ? n : 0);
    char* end = OutputBlock;
    const std::size_t taken = converter.Convert(InputBlock, have, last, end);
    const auto length = static_cast<std::size_t>(end - OutputBlock);
    if (length > 0 && (std::fwrite(OutputBlock, 1, length, out) != length || std::fflush(out) != 0)) {
      std::fprintf(err, "vnrecode: write error: %s\n", std::strerror(errno));
      return RECODE_FAILURE;
    }
    held = have - taken;
    std::memmove(InputBlock, InputBlock + taken, held);
  }
  if (converter.Stopped()) {
    char why[Converter::kDescriptionSize];
    converter.DescribeTo(converter.Stop(), why);
    std::fprintf(err, "vnrecode: %s%s\n", why, WayOut(settings, converter.Stop()));
    status = RECODE_FAILURE;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "vnrecode: write error: %s\n", std::strerror(errno ? errno : EIO));
    status = RECODE_FAILURE;
  }
  Report(err, converter.Transliterated(), "transliterated");
  Report(err, converter.Skipped(), settings.policy == POLICY_DROP ? "dropped" : "replaced");
  if (converter.Restyled().count > 0) {
    const Tally& t = converter.Restyled();
    std::fprintf(err, "vnrecode: %ld syllable%s given the %s tone placement, the first at line %ld, column %ld\n",
                 t.count, t.count == 1 ? "" : "s", settings.tones == TONE_STYLE_NEW ? "new" : "old", t.first.line,
                 t.first.column);
  }
  return status;
}

int RecodeMain(int argc, char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err, std::size_t piece) {
  try {
    return RecodeCommand(argc, argv, in, out, err, piece);
  } catch (const std::bad_alloc&) {
    // The conversion takes no memory of its own: only the command line and
    // the messages can run out.  What was converted has been written.
    std::fflush(out);
    std::fputs("vnrecode: out of memory\n", err);
    return RECODE_FAILURE;
  }
}

namespace {

int RecodeCommand(int argc, char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err, std::size_t piece) {
  Settings settings;
  Action action;
  const std::string error = ParseArgs(argc, argv, settings, action);
  if (!error.empty()) {
    std::fprintf(err, "vnrecode: %s\nTry 'vnrecode --help' for more information.\n", error.c_str());
    return RECODE_USAGE;
  }
  if (action == ACTION_HELP) Usage(out);
  if (action == ACTION_VERSION) std::fprintf(out, "vnrecode (TALVEK) %s\n", TALVEK_VERSION);
  if (action != ACTION_RUN) {
    if (std::fflush(out) != 0 || std::ferror(out)) {
      std::fprintf(err, "vnrecode: write error: %s\n", std::strerror(errno));
      return RECODE_FAILURE;
    }
    return RECODE_OK;
  }
  return Recode(settings, in, out, err, piece);
}

}  // namespace

}  // namespace recode
