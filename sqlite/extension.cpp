// Vietnamese order inside SQLite: a loadable extension with four
// collations and one function, all on the library's collation key.
//
//   VIET                  capitals first, as talvek without /I
//   VIET_NOCASE           case folded, capitals first among equals (/I)
//   VIET_COMPOUND         initial consonant clusters as whole letters (/C)
//   VIET_COMPOUND_NOCASE  both
//   viet_key(text [, 'nocase' | 'compound' | 'compound,nocase'])
//                         the key itself, a BLOB whose byte order is the
//                         collation's, for ORDER BY and indexes in any
//                         SQLite and for export to other engines
//
// The order is total, so indexes may use it.  Text is read as UTF-8 with
// its length, never up to a NUL: a NUL byte, invalid UTF-8 or any other
// byte is part of the text and has its place in the order; nothing is
// refused.
#include <sqlite3ext.h>

#include <cstdint>
#include <string_view>

#include "viet/collate.h"

SQLITE_EXTENSION_INIT1

namespace {

// The flags of each collation, its name as SQL spells it.
struct Collation {
  const char* name;
  unsigned flags;
};

constexpr Collation Collations[] = {
    {"VIET", 0},
    {"VIET_NOCASE", VN_COLLATE_FOLD},
    {"VIET_COMPOUND", VN_COLLATE_COMPOUND},
    {"VIET_COMPOUND_NOCASE", VN_COLLATE_COMPOUND | VN_COLLATE_FOLD},
};

int CompareTexts(void* context, int aLength, const void* a, int bLength, const void* b) {
  // The keys a word at a time, only as far as they agree: a comparison of
  // two names that differ in their first word costs that word.
  const unsigned flags = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(context));
  return VnCollationCompare(static_cast<const char*>(a), static_cast<std::size_t>(aLength),
                            static_cast<const char*>(b), static_cast<std::size_t>(bLength), VN_TEXT_UTF8, flags);
}

// Returns true and sets flags from the options argument of viet_key: words
// separated by commas, each nocase or compound, in any case and order.
bool ParseOptions(std::string_view text, unsigned& flags) {
  flags = 0;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view word = text.substr(0, comma);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (sqlite3_strnicmp(word.data(), "nocase", 6) == 0 && word.size() == 6) {
      flags |= VN_COLLATE_FOLD;
    } else if (sqlite3_strnicmp(word.data(), "compound", 8) == 0 && word.size() == 8) {
      flags |= VN_COLLATE_COMPOUND;
    } else if (!word.empty() || comma != std::string_view::npos) {
      return false;
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return true;
}

void KeyFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  unsigned flags = 0;
  if (argc > 1) {
    const auto* options = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int length = sqlite3_value_bytes(argv[1]);
    if (options == nullptr || !ParseOptions(std::string_view(options, static_cast<std::size_t>(length)), flags)) {
      sqlite3_result_error(context, "viet_key: the options are 'nocase', 'compound' or 'compound,nocase'", -1);
      return;
    }
  }
  // A BLOB is taken as the bytes of a text; a number as its text.
  const bool blob = sqlite3_value_type(argv[0]) == SQLITE_BLOB;
  const void* bytes = blob ? sqlite3_value_blob(argv[0]) : sqlite3_value_text(argv[0]);
  const auto length = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
  if (bytes == nullptr && length > 0) {
    sqlite3_result_error_nomem(context);
    return;
  }
  const std::size_t bound = VnCollationKeyBound(length);
  auto* key = static_cast<std::uint8_t*>(sqlite3_malloc64(bound > 0 ? bound : 1));
  if (key == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  const std::size_t n = VnCollationKey(static_cast<const char*>(bytes), length, VN_TEXT_UTF8, flags, key);
  sqlite3_result_blob64(context, key, n, sqlite3_free);
}

int Register(sqlite3* db, char** error) {
  for (const Collation& c : Collations) {
    void* flags = reinterpret_cast<void*>(static_cast<std::uintptr_t>(c.flags));
    const int rc = sqlite3_create_collation_v2(db, c.name, SQLITE_UTF8, flags, CompareTexts, nullptr);
    if (rc != SQLITE_OK) {
      *error = sqlite3_mprintf("cannot register the collation %s", c.name);
      return rc;
    }
  }
  const int properties = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  for (int argc : {1, 2}) {
    const int rc = sqlite3_create_function_v2(db, "viet_key", argc, properties, nullptr, KeyFunction, nullptr,
                                              nullptr, nullptr);
    if (rc != SQLITE_OK) {
      *error = sqlite3_mprintf("cannot register the function viet_key");
      return rc;
    }
  }
  return SQLITE_OK;
}

}  // namespace

// The entry points: the one SQLite looks for by the library's file name
// (libvietsqlite.so), and the generic one.
extern "C" {

[[gnu::visibility("default")]] int sqlite3_vietsqlite_init(sqlite3* db, char** error, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return Register(db, error);
}

[[gnu::visibility("default")]] int sqlite3_extension_init(sqlite3* db, char** error, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return Register(db, error);
}

}  // extern "C"
