/*
 * Turns a command line into Settings, then streams input to output one line at a time through a
 * single Converter. RecodeMain calls ParseArgs first and goes on to Recode only when the action is
 * to run, so Recode relies on checks already made there. A command-line error travels back as a
 * message string, where empty means success. Recode gathers conversion, read and write failures
 * into one exit status.
 */
#include "recode/cli.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "recode/utf8.h"

#ifndef TALVEK_VERSION
#define TALVEK_VERSION "unknown"
#endif

namespace recode {
namespace {

constexpr const char* UsageLines[] = {
    "Usage: vnrecode -f FROM -t TO [-c | -r CHAR]",
    "Converts Vietnamese text from standard input to standard output.",
    "",
    "  -f, --from=FROM  the input encoding: viscii, utf-8, viqr or viqr-typed",
    "  -t, --to=TO      the output encoding: viscii, utf-8 or viqr",
    "  -c               drop characters that are invalid or that TO cannot hold",
    "  -r CHAR          write CHAR in place of such characters",
    "      --help       show this text and exit",
    "      --version    show the version and exit",
    "",
    "UTF-8 may come composed, decomposed or mixed; Vietnamese letters are written composed.",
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
  const Utf8Char c = DecodeUtf8(arg, 0);
  // The decoded length must cover the whole argument: "ab" decodes to length 1 against size 2 and
  // is refused, and so is a letter followed by a separate combining mark.
  if (c.error != UTF8_OK || static_cast<std::size_t>(c.length) != arg.size()) return -1;
  return static_cast<long>(c.value);
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

// Options may come in any order and a repeated one overwrites the earlier value, so the loop
// mostly collects them. Checks that involve two options wait until it has ended.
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
        // The character is not checked yet: whether it can be written depends on -t, which may
        // still follow, as in -r ? -f viqr -t viscii.
        replacement = value;
        replace = true;
        return "";
      case 't':
        if (!ParseCharset(value, charset)) return "unknown encoding " + Quoted(value) + " (viscii, utf-8, viqr)";
        if (charset == CHARSET_VIQR_TYPED) return "viqr-typed is read only; write viqr";
        settings.to = charset;
        have_to = true;
        return "";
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
      if (name != "from" && name != "to") return "unknown option " + Quoted(arg);
      std::string_view value;
      if (eq != std::string_view::npos) {
        value = body.substr(eq + 1);
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, so in "--from --to" the value is
        // "--to" and is refused as an encoding.
        value = argv[++i];
      } else {
        return "option " + Quoted(arg) + " needs a value";
      }
      if (std::string error = take(name == "from" ? 'f' : 't', value); !error.empty()) return error;
      continue;
    }
    // The size test comes first because an empty argument has no first character to look at. A
    // lone "-" ends the loop too and is then refused as an unexpected argument.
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
        // The rest of the word is the value: -cfviqr sets drop at j = 1, then takes "viqr" at j =
        // 2, and the break below keeps those letters from being read as options.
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
    // Converter::Convert ignores the result of writing the replacement, so one that the output
    // cannot hold would vanish silently if it passed here.
    if (!CanWrite(settings.to, settings.replacement))
      return "the replacement " + Quoted(replacement) + " cannot be written in " + CharsetName(settings.to);
    settings.policy = POLICY_REPLACE;
  }
  return "";
}

int Recode(const Settings& settings, std::FILE* in, std::FILE* out, std::FILE* err) {
  Converter converter(settings);
  int status = RECODE_OK;
  int write_errno = 0;
  char* buffer = nullptr;
  std::size_t capacity = 0;
  std::string text;
  ssize_t n;
  // getline counts the newline and any NUL bytes in n, so the line is passed on with its length. A
  // last line without a newline is converted as well.
  while ((n = getline(&buffer, &capacity, in)) > 0) {
    text.clear();
    const bool whole = converter.Convert(std::string_view(buffer, static_cast<std::size_t>(n)), text);
    // Written before whole is examined, since text then holds the conversion of the characters
    // ahead of the one that stopped it.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
      write_errno = errno;
      break;
    }
    if (!whole) {
      std::fprintf(err, "vnrecode: %s\n", converter.Describe(converter.Stopped()).c_str());
      status = RECODE_FAILURE;
      break;
    }
  }
  const bool read_failed = std::ferror(in) != 0;
  // Saved before free and fflush, which may change errno.
  const int read_errno = errno;
  std::free(buffer);
  if (read_failed && status == RECODE_OK && write_errno == 0) {
    std::fprintf(err, "vnrecode: read error: %s\n", std::strerror(read_errno));
    status = RECODE_FAILURE;
  }
  // Buffered output may fail only now, for example on a full disk; an errno saved in the loop is
  // kept as the cause.
  if (std::fflush(out) != 0 && write_errno == 0) write_errno = errno;
  if (write_errno == 0 && std::ferror(out)) write_errno = EIO;
  if (write_errno != 0) {
    std::fprintf(err, "vnrecode: write error: %s\n", std::strerror(write_errno));
    status = RECODE_FAILURE;
  }
  // Under POLICY_STOP nothing is ever skipped, so the wording has just two policies to tell apart.
  if (converter.Skipped() > 0) {
    const Trouble& first = converter.FirstSkipped();
    std::fprintf(err, "vnrecode: %ld character%s %s, the first at line %ld, column %d\n", converter.Skipped(),
                 converter.Skipped() == 1 ? "" : "s", settings.policy == POLICY_DROP ? "dropped" : "replaced",
                 first.line, first.column);
  }
  return status;
}

int RecodeMain(int argc, char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err) {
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
    // Help and version text is flushed and checked too, so that a failed write gives
    // RECODE_FAILURE instead of success.
    if (std::fflush(out) != 0 || std::ferror(out)) {
      std::fprintf(err, "vnrecode: write error: %s\n", std::strerror(errno));
      return RECODE_FAILURE;
    }
    return RECODE_OK;
  }
  return Recode(settings, in, out, err);
}

}  // namespace recode
