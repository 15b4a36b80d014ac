/*
 * Turns a command line into a filled Settings and an action, and holds the usage text. ParseArgs
 * splits the arguments into operands, long options and bundled short ones, and hands each option
 * to Parser::Take under an id that both spellings share. Take checks a value on its own and stores
 * it; whatever depends on other options waits in the parser until Finish, which runs once after
 * the last argument, so options may come in any order. Errors travel as strings, the empty one
 * meaning success, and the first one ends the parse. Only ParseSize reports by bool.
 */
#include "vnsort/options.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "vnsort/characters.h"

namespace vnsort {

// One entry is one line without its line end. Nothing ties this text to kLongOptions or to the
// letters in ParseArgs, so a new option has to be added in all the places by hand.
const char* const UsageLines[] = {
    "Usage: vnsort [OPTION]... [FILE]...",
    "Writes the lines of the FILEs (standard input for - or none) in Vietnamese dictionary order.",
    "",
    "The order:",
    "  -b, --ignore-leading-blanks  blanks before a key do not count",
    "  -f, --ignore-case         fold case; capitals come first among lines equal when folded",
    "      --compound            compare leading consonant clusters (ch, ng, nh, th, tr) as whole letters",
    "  -n, --numeric-sort        the number at the key's start first, then the rest of the key",
    "  -r, --reverse             descending order",
    "  -k, --key=POS1[,POS2]     a key from POS1 to POS2 (default: the line's end); POS is F[.C][OPTS],",
    "                            field F and character C from 1, OPTS of b, f, n, r for this key",
    "  -t, --field-separator=SEP fields end at the character SEP instead of at blanks",
    "      --column=N            the key starts at character column N (talvek's /#N)",
    "      --word=+N | -N        ... at the N-th word right or left of that column (talvek's /+N, /-N)",
    "  -s, --stable              lines with equal keys stay in input order",
    "  -u, --unique              only the first of the lines with equal keys",
    "",
    "What is done:",
    "  -c, --check               check that the input is in order; report the first line that is not",
    "  -C, --check=quiet         check, and only say so by the exit status",
    "  -m, --merge               merge FILEs that are each in order already",
    "      --key-dump            write each line's key in hex, a tab, then the line",
    "  -o, --output=FILE         write to FILE (which may be an input) instead of standard output",
    "  -z, --zero-terminated     lines end in NUL, not in newline",
    "      --encoding=ENC        the input is utf-8 (the default) or viscii; output is its bytes",
    "",
    "Resources:",
    "  -S, --buffer-size=SIZE    memory for lines and keys: bytes with b, K, M, G, T or % (default K)",
    "  -T, --temporary-directory=DIR  sorted runs go there (default: $TMPDIR, else /tmp)",
    "      --parallel=N          sort on N threads (default: the processors, at most 8)",
    "      --help                show this text and exit",
    "      --version             show the version and exit",
    "",
    "Characters are code points of UTF-8 (a letter with combining marks counts as one) or VISCII bytes.",
    "Exit status: 0 done (and in order, for -c), 1 out of order, 2 trouble.",
};
const std::size_t UsageLineCount = std::size(UsageLines);

namespace {

// Ids of options that have only a long name. They start at 256, above the character codes that
// serve as ids for the short options, so both kinds can share the switch in Parser::Take.
enum OptionId : int {
  OPT_COMPOUND = 256,
  OPT_COLUMN,
  OPT_WORD,
  OPT_ENCODING,
  OPT_KEY_DUMP,
  OPT_PARALLEL,
  OPT_HELP,
  OPT_VERSION,
};

// An optional value is taken only after an equals sign: in "--check quiet" the second word is an
// operand, not the value.
enum ValueKind { VALUE_NONE, VALUE_REQUIRED, VALUE_OPTIONAL };

struct LongOption {
  std::string_view name;
  int id;
  ValueKind value;
};

// The order of the entries does not matter to the search in ParseArgs, which reads on until an
// exact match or the end. A new name can make short forms ambiguous: --col is enough for column,
// but --co also begins compound.
constexpr LongOption kLongOptions[] = {
    {"buffer-size", 'S', VALUE_REQUIRED},
    {"check", 'c', VALUE_OPTIONAL},
    {"column", OPT_COLUMN, VALUE_REQUIRED},
    {"compound", OPT_COMPOUND, VALUE_NONE},
    {"encoding", OPT_ENCODING, VALUE_REQUIRED},
    {"field-separator", 't', VALUE_REQUIRED},
    {"help", OPT_HELP, VALUE_NONE},
    {"ignore-case", 'f', VALUE_NONE},
    {"ignore-leading-blanks", 'b', VALUE_NONE},
    {"key", 'k', VALUE_REQUIRED},
    {"key-dump", OPT_KEY_DUMP, VALUE_NONE},
    {"merge", 'm', VALUE_NONE},
    {"numeric-sort", 'n', VALUE_NONE},
    {"output", 'o', VALUE_REQUIRED},
    {"parallel", OPT_PARALLEL, VALUE_REQUIRED},
    {"reverse", 'r', VALUE_NONE},
    {"stable", 's', VALUE_NONE},
    {"temporary-directory", 'T', VALUE_REQUIRED},
    {"unique", 'u', VALUE_NONE},
    {"version", OPT_VERSION, VALUE_NONE},
    {"word", OPT_WORD, VALUE_REQUIRED},
    {"zero-terminated", 'z', VALUE_NONE},
};

// Puts text between single quotes for a message; quotes inside it are not escaped.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Returns true with value set to the decimal number text spells (digits
// only, at least one), saturated at the largest size.
bool ReadCount(std::string_view text, std::size_t& value) {
  // Without this an empty text would pass as 0, and the callers rely on the failure to notice
  // missing digits.
  if (text.empty()) return false;
  value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    const auto digit = static_cast<std::size_t>(ch - '0');
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    // The test is made before multiplying, so the product cannot wrap. Once at kMax the value
    // stays there whatever digits follow, and callers with a smaller limit see a number too large
    // instead of a small wrong one.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return true;
}

// Returns the digits at the start of text, moving text past them.
std::string_view TakeDigits(std::string_view& text) {
  // When text starts with no digit the result is empty and text is unmoved; ReadCount then refuses
  // the empty result.
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  const std::string_view digits = text.substr(0, n);
  text.remove_prefix(n);
  return digits;
}

// A -k as typed: the part, and whether any modifier was attached (then
// the global ordering options do not apply to it).
struct TypedKey {
  KeyPart part;
  bool modified = false;
};

// Returns the empty string after reading one position of a -k: F[.C][OPTS].
std::string ReadPosition(std::string_view& text, bool end, std::string_view whole, TypedKey& key) {
  // The default character differs by side: 1 for a start, 0 for an end. An explicit 0 is likewise
  // accepted only at the end, so "2,3.0" reads the same as "2,3".
  std::size_t field, chr = end ? 0 : 1;
  if (!ReadCount(TakeDigits(text), field)) return "invalid key " + Quoted(whole) + ": a field number is missing";
  if (field == 0) return "invalid key " + Quoted(whole) + ": fields count from 1";
  if (!text.empty() && text[0] == '.') {
    text.remove_prefix(1);
    if (!ReadCount(TakeDigits(text), chr)) return "invalid key " + Quoted(whole) + ": a character number is missing";
    if (!end && chr == 0) return "invalid key " + Quoted(whole) + ": characters count from 1";
  }
  while (!text.empty() && text[0] != ',') {
    switch (text[0]) {
      // Only b belongs to one position; f, n and r set the whole key, whichever side they stand
      // on. "1,2n" is therefore as numeric as "1n,2".
      case 'b': (end ? key.part.field.skipEndBlanks : key.part.field.skipStartBlanks) = true; break;
      case 'f': key.part.flags |= KEY_FOLD; break;
      case 'n': key.part.numeric = true; break;
      case 'r': key.part.reverse = true; break;
      default:
        return "invalid key " + Quoted(whole) + ": unknown modifier " + Quoted(text.substr(0, 1)) + " (b, f, n, r)";
    }
    // Even a lone b counts, and cuts the key off from the global options in Parser::Finish.
    key.modified = true;
    text.remove_prefix(1);
  }
  if (end) {
    key.part.field.hasEnd = true;
    key.part.field.endField = field;
    key.part.field.endChar = chr;
  } else {
    key.part.field.startField = field;
    key.part.field.startChar = chr;
  }
  return "";
}

// Reads a complete -k value into a fresh key. For "2.3,4r" the first call leaves ",4r", the comma
// goes, and the second call sets end field 4 and reverse. "2," fails for want of an end field, and
// "1,2,3" fails because ",3" is left over.
std::string ReadKey(std::string_view text, TypedKey& key) {
  const std::string_view whole = text;
  key = TypedKey{};
  key.part.whole = false;
  if (std::string error = ReadPosition(text, false, whole, key); !error.empty()) return error;
  if (text.empty()) return "";
  // ReadPosition succeeds only at the end of the text or before a comma, and the end was handled
  // above.
  text.remove_prefix(1);  // the comma
  if (std::string error = ReadPosition(text, true, whole, key); !error.empty()) return error;
  if (!text.empty()) return "invalid key " + Quoted(whole);
  return "";
}

// Compares without regard to case; word must already be in lower case, since only text is folded.
// The cast is needed because tolower is undefined for negative char values other than EOF.
bool SameLetters(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

// The parse of one command line, option by option.
class Parser {
 public:
  // Keeps a reference to settings, which must outlive the parser.
  Parser(std::size_t physical, Settings& settings) : physical_(physical), settings_(settings) {}

  // Returns the empty string once the option id with value is taken in.
  std::string Take(int id, std::string_view name, std::string_view value, bool hasValue);

  // Returns the empty string once everything given is checked and settled.
  std::string Finish();

  // Set by --help and --version; when both are given the later one stands.
  Action action = ACTION_RUN;

 private:
  std::string SetMode(Mode mode, std::string_view name);

  std::size_t physical_;
  Settings& settings_;
  // The global ordering options are only noted here, because a -k that should take them may come
  // before or after them.
  bool blanks_ = false, fold_ = false, numeric_ = false, compound_ = false;
  std::vector<TypedKey> keys_;
  bool haveSeparator_ = false;
  // Kept as raw bytes until Finish, since --encoding may follow -t and decides what one character
  // is.
  std::string separator_;
  bool haveOutput_ = false;
  bool haveColumn_ = false, haveWord_ = false;
  bool modeGiven_ = false;
  // The mode option as the messages name it, for the conflict message in SetMode.
  std::string modeName_;
};

std::string Parser::SetMode(Mode mode, std::string_view name) {
  if (modeGiven_ && settings_.mode != mode)
    return "options " + Quoted(modeName_) + " and " + Quoted(name) + " exclude each other";
  modeGiven_ = true;
  modeName_ = name;
  settings_.mode = mode;
  return "";
}

// Stores one option. name serves the messages only; hasValue tells a missing value from an empty
// one. Most cases write straight to settings_, so after an error the settings are left partly
// filled.
std::string Parser::Take(int id, std::string_view name, std::string_view value, bool hasValue) {
  switch (id) {
    case 'C': return SetMode(MODE_CHECK_QUIET, name);
    case 'S':
      if (!ParseSize(value, physical_, settings_.memory)) return "invalid buffer size " + Quoted(value);
      return "";
    case 'T':
      if (value.empty()) return "empty temporary directory";
      settings_.tempDirs.emplace_back(value);
      return "";
    case 'b': blanks_ = true; return "";
    case 'c':
      // "--check=" comes here with an empty value but hasValue true, so it is refused, while plain
      // "--check" selects the mode.
      if (!hasValue || value == "diagnose-first") return SetMode(MODE_CHECK, name);
      if (value == "quiet" || value == "silent") return SetMode(MODE_CHECK_QUIET, name);
      return "invalid argument " + Quoted(value) + " for " + Quoted(name) + " (diagnose-first, quiet, silent)";
    case 'f': fold_ = true; return "";
    case 'k': {
      TypedKey key;
      if (std::string error = ReadKey(value, key); !error.empty()) return error;
      keys_.push_back(key);
      return "";
    }
    case 'm': return SetMode(MODE_MERGE, name);
    case 'n': numeric_ = true; return "";
    case 'o':
      // Naming the same file twice is accepted; a different second name is not.
      if (haveOutput_ && settings_.output != value) return "only one output file may be given";
      if (value.empty()) return "empty output file name";
      haveOutput_ = true;
      settings_.output = value;
      return "";
    case 'r': settings_.reverse = true; return "";
    case 's': settings_.stable = true; return "";
    case 't':
      if (haveSeparator_ && separator_ != value) return "only one field separator may be given";
      haveSeparator_ = true;
      separator_ = value == "\\0" ? std::string(1, '\0') : std::string(value);
      if (separator_.empty()) return "empty field separator";
      return "";
    case 'u': settings_.unique = true; return "";
    case 'z': settings_.delimiter = '\0'; return "";
    case OPT_COMPOUND: compound_ = true; return "";
    case OPT_COLUMN: {
      std::size_t column;
      if (!ReadCount(value, column) || column == 0) return "invalid column " + Quoted(value) + " (1 or more)";
      settings_.plan.anchor.column = column;
      haveColumn_ = true;
      return "";
    }
    case OPT_WORD: {
      std::string_view digits = value;
      // The sign is taken off before the digits are read, so "-3" gives n = 3 and word -3. A
      // number without a sign counts as one to the right.
      const bool left = !digits.empty() && digits[0] == '-';
      if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
      std::size_t n;
      // The limit makes the conversion to long and the negation below exact. A number saturated by
      // ReadCount is above it and is refused.
      constexpr auto kMost = static_cast<std::size_t>(std::numeric_limits<long>::max());
      if (!ReadCount(digits, n) || n == 0 || n > kMost)
        return "invalid word offset " + Quoted(value) + " (+N or -N, N from 1)";
      settings_.plan.anchor.word = left ? -static_cast<long>(n) : static_cast<long>(n);
      haveWord_ = true;
      return "";
    }
    case OPT_ENCODING:
      if (SameLetters(value, "utf-8") || SameLetters(value, "utf8")) {
        settings_.plan.encoding = ENCODING_UTF8;
      } else if (SameLetters(value, "viscii")) {
        settings_.plan.encoding = ENCODING_VISCII;
      } else {
        return "unknown encoding " + Quoted(value) + " (utf-8, viscii)";
      }
      return "";
    case OPT_KEY_DUMP: return SetMode(MODE_KEY_DUMP, name);
    case OPT_PARALLEL: {
      std::size_t n;
      if (!ReadCount(value, n) || n == 0) return "invalid number of threads " + Quoted(value);
      // Capped before the conversion, so that a huge count becomes 256 and does not lose its high
      // bits in unsigned.
      settings_.threads = static_cast<unsigned>(n < 256 ? n : 256);
      return "";
    }
    case OPT_HELP: action = ACTION_HELP; return "";
    case OPT_VERSION: action = ACTION_VERSION; return "";
    default: return "unknown option " + Quoted(name);
  }
}

// Settles what depends on several options: the separator, the list of key parts and the
// combinations that are refused. It must run after the last Take.
std::string Parser::Finish() {
  KeyPlan& plan = settings_.plan;
  if (haveSeparator_) {
    // One character of the input's encoding.
    bool single = separator_.size() == 1;
    // Longer separators pass only in UTF-8, and only if the first character decoded takes up all
    // the bytes, as the two bytes of đ do. Under VISCII a separator of two bytes is refused.
    if (!single && plan.encoding == ENCODING_UTF8) {
      char32_t cp;
      const auto* p = reinterpret_cast<const unsigned char*>(separator_.data());
      single = DecodeUtf8(p, p + separator_.size(), cp) == static_cast<int>(separator_.size());
    }
    if (!single) return "the field separator must be one character, not " + Quoted(separator_);
    plan.separator = separator_;
  }
  if ((haveColumn_ || haveWord_) && !keys_.empty()) return "--column and --word exclude -k";
  const unsigned compound = compound_ ? KEY_COMPOUND : 0;
  plan.parts.clear();
  // Without -k the plan gets a single part for the whole line, built from the global options, so
  // that plan.parts is not empty after success.
  if (keys_.empty()) {
    KeyPart part;
    part.whole = true;
    part.skipBlanks = blanks_;
    part.numeric = numeric_;
    part.reverse = settings_.reverse;
    part.flags = (fold_ ? KEY_FOLD : 0) | compound;
    plan.parts.push_back(part);
  }
  // With -r -k2 -k3n the key on field 2 is descending, while the one on field 3 is numeric and
  // ascending, since its own modifier shuts out the global r.
  for (TypedKey& key : keys_) {
    if (!key.modified) {
      // A key without modifiers takes the global ones.
      key.part.field.skipStartBlanks = key.part.field.skipEndBlanks = blanks_;
      key.part.numeric = numeric_;
      key.part.reverse = settings_.reverse;
      key.part.flags = fold_ ? KEY_FOLD : 0;
    }
    // No -k modifier stands for --compound, so it goes to modified keys as well. It is added after
    // the assignment above, which would otherwise wipe it out.
    key.part.flags |= compound;
    plan.parts.push_back(key.part);
  }
  plan.keyCarriesReverse = settings_.mode == MODE_KEY_DUMP;
  if (settings_.mode == MODE_KEY_DUMP && settings_.unique) return "--key-dump and -u exclude each other";
  const bool check = settings_.mode == MODE_CHECK || settings_.mode == MODE_CHECK_QUIET;
  if (check && haveOutput_) return "-c (or -C) and -o exclude each other";
  // Standard input is filled in before the operands are counted, so a check without operands has
  // its one file.
  if (settings_.files.empty()) settings_.files.emplace_back("-");
  if (check && settings_.files.size() > 1)
    return "extra operand " + Quoted(settings_.files[1]) + ": -c (or -C) checks one file";
  return "";
}

}  // namespace

// Reads digits and at most one unit letter; without a letter the unit is 1024, so "512" gives
// 524288. bytes is written only on success.
bool ParseSize(std::string_view text, std::size_t physicalMemory, std::size_t& bytes) {
  std::string_view rest = text;
  std::size_t number;
  if (!ReadCount(TakeDigits(rest), number)) return false;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  std::size_t unit = 1024;
  if (rest.size() > 1) return false;
  if (rest.size() == 1) {
    switch (rest[0]) {
      case 'b': unit = 1; break;
      case 'k': case 'K': unit = std::size_t{1} << 10; break;
      case 'm': case 'M': unit = std::size_t{1} << 20; break;
      case 'g': case 'G': unit = std::size_t{1} << 30; break;
      case 't': case 'T': unit = std::size_t{1} << 40; break;
      case 'p': case 'P': unit = std::size_t{1} << 50; break;
      case 'e': case 'E': unit = std::size_t{1} << 60; break;
      case '%':
        // A share of the memory, never more than the size of it counted.
        if (number > 0 && physicalMemory / 100 > kMax / number) return false;
        // Whole hundreds and the remainder are scaled apart, which avoids the larger product of
        // memory and number yet keeps the part below a hundred: 50% of 250 is 2 * 50 + 50 * 50 /
        // 100 = 125.
        bytes = physicalMemory / 100 * number + physicalMemory % 100 * number / 100;
        return true;
      default: return false;
    }
  }
  // Division shows an overflow before the product is formed. With 64-bit sizes 15E passes and 16E
  // is refused.
  if (number > kMax / unit) return false;
  bytes = number * unit;
  return true;
}

// Returns the empty string or the first error. action is set only once the whole line has been
// read without an error from an option, and settings are complete only after an ACTION_RUN parse
// that succeeds.
std::string ParseArgs(int argc, const char* const* argv, std::size_t physicalMemory, Settings& settings,
                      Action& action) {
  // Operands and temporary directories are appended, so leftovers from an earlier use would mix
  // with the new ones.
  settings = Settings{};
  Parser parser(physicalMemory, settings);
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is too short to be an option and becomes an operand, as does whatever follows
    // "--". Operands do not end the options: those after a file name are still read.
    if (!options || arg.size() < 2 || arg[0] != '-') {
      settings.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    if (arg[1] == '-') {
      // --name, --name=value, --name value; any unambiguous beginning of a name.
      const std::string_view body = arg.substr(2);
      // Only the first equals sign divides, so --output=a=b names the file a=b. Without one, eq is
      // npos and substr takes the whole body as the name.
      const std::size_t eq = body.find('=');
      const std::string_view name = body.substr(0, eq);
      const LongOption* found = nullptr;
      int matches = 0;
      for (const LongOption& option : kLongOptions) {
        // An exact name wins at once; otherwise --key would be ambiguous, being also the beginning
        // of --key-dump.
        if (option.name == name) {
          found = &option;
          matches = 1;
          break;
        }
        if (option.name.substr(0, name.size()) == name) {
          found = &option;
          ++matches;
        }
      }
      if (matches == 0) return "unknown option " + Quoted(arg);
      if (matches > 1) return "option " + Quoted(arg) + " is ambiguous";
      // Messages show the full name even if the option was shortened.
      const std::string longName = "--" + std::string(found->name);
      std::string_view value;
      bool hasValue = eq != std::string_view::npos;
      if (hasValue) {
        if (found->value == VALUE_NONE) return "option " + Quoted(longName) + " takes no value";
        value = body.substr(eq + 1);
      } else if (found->value == VALUE_REQUIRED) {
        if (i + 1 >= argc) return "option " + Quoted(longName) + " needs a value";
        // The next argument is taken whatever it looks like, so "--word -2" works although the
        // value starts with a dash.
        value = argv[++i];
        hasValue = true;
      }
      if (std::string error = parser.Take(found->id, longName, value, hasValue); !error.empty()) return error;
      continue;
    }
    // Bundled short options, as getopt reads them: -rk2 and -k 2 alike.
    for (std::size_t j = 1; j < arg.size(); ++j) {
      const char option = arg[j];
      const std::string name = std::string("-") + option;
      // These two lists decide which letters reach Take and which of them take a value; a letter
      // handled in Take but absent here is reported as unknown.
      static constexpr std::string_view kFlags = "bcCfmnrsuz";
      static constexpr std::string_view kValued = "koStT";
      if (kFlags.find(option) != std::string_view::npos) {
        if (std::string error = parser.Take(option, name, "", false); !error.empty()) return error;
        continue;
      }
      if (kValued.find(option) == std::string_view::npos) return "unknown option " + Quoted(name);
      std::string_view value;
      if (j + 1 < arg.size()) {
        // The rest of the argument is the value, even if it holds option letters: in -k2r the r is
        // a modifier of the key, not the global -r.
        value = arg.substr(j + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return "option " + Quoted(name) + " needs a value";
      }
      if (std::string error = parser.Take(option, name, value, true); !error.empty()) return error;
      // The value used up the rest of this argument, so the scan of its letters ends.
      break;
    }
  }
  action = parser.action;
  // Help and version skip Finish, so conflicts found there do not stop them; a bad option
  // elsewhere on the line still does.
  if (action != ACTION_RUN) return "";
  return parser.Finish();
}

}  // namespace vnsort
