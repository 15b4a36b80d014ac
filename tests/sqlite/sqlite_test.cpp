// The SQLite extension, loaded into a real SQLite: ORDER BY under each
// collation is the order of the library's collation key, an index on a
// collation stays whole through many changes and gives what a scan gives,
// and viet_key takes NULL, empty, NUL bytes, invalid UTF-8 and long values.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/random.h"
#include "viet/collate.h"
#include "viet/chars.h"
#include "viet/marks.h"
#include "viet/unicode.h"
#include "viet/utf8.h"

namespace {

using support::NextRandom;

// An in-memory database with the extension loaded.
class Database {
 public:
  Database() {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    sqlite3_enable_load_extension(db_, 1);
    char* error = nullptr;
    const int rc = sqlite3_load_extension(db_, VIET_SQLITE_MODULE, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs sql, which must succeed.
  void Exec(const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }

  // Returns the first column of every row of sql, with the parameters
  // bound as texts (by their bytes); each value's bytes, "<null>" for NULL.
  // error is set to SQLite's message when the statement fails.
  std::vector<std::string> Column(const std::string& sql, const std::vector<std::string>& texts = {},
                                  std::string* error = nullptr) {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      if (error) *error = sqlite3_errmsg(db_);
      else ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return values;
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
      sqlite3_bind_text64(statement, static_cast<int>(i + 1), texts[i].data(), texts[i].size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      if (sqlite3_column_type(statement, 0) == SQLITE_NULL) {
        values.push_back("<null>");
        continue;
      }
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 0));
      values.emplace_back(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    }
    if (rc != SQLITE_DONE) {
      if (error) *error = sqlite3_errmsg(db_);
      else ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    }
    sqlite3_finalize(statement);
    return values;
  }

  // Returns nothing; inserts each text into table t (column w).
  void Insert(const std::vector<std::string>& texts) {
    Exec("BEGIN");
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO t(w) VALUES (?)", -1, &statement, nullptr), SQLITE_OK);
    for (const std::string& text : texts) {
      sqlite3_bind_text64(statement, 1, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    Exec("COMMIT");
  }

  sqlite3* Handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

std::string KeyOf(const std::string& text, unsigned flags) {
  std::string key(VnCollationKeyBound(text.size()), '\0');
  key.resize(VnCollationKey(text.data(), text.size(), VN_TEXT_UTF8, flags, reinterpret_cast<std::uint8_t*>(key.data())));
  return key;
}

// The texts sorted by their collation keys, the stable way.
std::vector<std::string> SortedByKey(std::vector<std::string> texts, unsigned flags) {
  std::stable_sort(texts.begin(), texts.end(),
                   [flags](const std::string& a, const std::string& b) { return KeyOf(a, flags) < KeyOf(b, flags); });
  return texts;
}

struct NamedCollation {
  const char* name;
  unsigned flags;
  const char* options;  // viet_key's second argument for the same order
  std::vector<std::string> vnsort;  // vnsort's options for the same order
};

const NamedCollation kCollations[] = {
    {"VIET", 0, "", {}},
    {"VIET_NOCASE", VN_COLLATE_FOLD, "nocase", {"-f"}},
    {"VIET_COMPOUND", VN_COLLATE_COMPOUND, "compound", {"--compound"}},
    {"VIET_COMPOUND_NOCASE", VN_COLLATE_COMPOUND | VN_COLLATE_FOLD, "compound,nocase", {"-f", "--compound"}},
};

// Returns nothing; appends the UTF-8 form of cp to s.
void AppendUtf8(std::string& s, char32_t cp) {
  char bytes[4];
  s.append(bytes, static_cast<std::size_t>(VnEncodeUtf8(cp, bytes) - bytes));
}

// The UTF-8 of a VISCII text.
std::string Utf8Of(const std::string& viscii) {
  std::string s;
  for (char c : viscii) AppendUtf8(s, VnVisciiToUnicode(static_cast<unsigned char>(c)));
  return s;
}

// The words of the shipped sample, and those of Debian's hunspell-vi list
// where it is installed.
std::vector<std::string> Words() {
  std::vector<std::string> words;
  std::string sample;
  EXPECT_TRUE(support::TryReadFile(TALVEK_EXAMPLES_DIR "/words.viscii", sample)) << "examples/words.viscii is shipped";
  for (const std::string& line : support::SplitLines(sample)) words.push_back(Utf8Of(line));
  std::string list;
  if (support::TryReadFile("/usr/share/hunspell/vi_VN.dic", list)) {
    std::vector<std::string> lines = support::SplitLines(list);
    for (std::size_t i = 1; i < lines.size(); ++i) words.push_back(lines[i].substr(0, lines[i].find('/')));
  }
  return words;
}

TEST(Collations, OrderByIsTheOrderOfTheKey) {
  const std::vector<std::string> words = Words();
  ASSERT_GT(words.size(), 20u);
  Database db;
  db.Exec("CREATE TABLE t(w TEXT)");
  db.Insert(words);
  for (const NamedCollation& c : kCollations) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> want = SortedByKey(words, c.flags);
    EXPECT_EQ(db.Column(std::string("SELECT w FROM t ORDER BY w COLLATE ") + c.name + ", rowid"), want);
    const std::string byKey = std::string("SELECT w FROM t ORDER BY viet_key(w") + (*c.options ? ", '" : "") +
                              c.options + (*c.options ? "'" : "") + "), rowid";
    EXPECT_EQ(db.Column(byKey), want);
  }
}

#ifdef VNSORT_BINARY
// The database and the command agree: ORDER BY under each collation gives
// the lines vnsort gives with the matching options, ties kept in the order
// they came (-s, and rowid in SQL).
TEST(Collations, OrderByIsWhatVnsortGives) {
  const std::vector<std::string> words = Words();
  ASSERT_GT(words.size(), 20u);
  std::string input;
  for (const std::string& w : words) input += w + '\n';
  Database db;
  db.Exec("CREATE TABLE t(w TEXT)");
  db.Insert(words);
  for (const NamedCollation& c : kCollations) {
    SCOPED_TRACE(c.name);
    support::ChildSpec job;
    job.program = VNSORT_BINARY;
    job.args = c.vnsort;
    job.args.push_back("-s");
    job.input = support::Input::BYTES;
    job.bytes = input;
    const support::ChildResult sorted = support::RunChild(job);
    ASSERT_EQ(sorted.exitStatus, 0) << sorted.err;
    std::string rows;
    for (const std::string& w : db.Column(std::string("SELECT w FROM t ORDER BY w COLLATE ") + c.name + ", rowid"))
      rows += w + '\n';
    EXPECT_TRUE(rows == sorted.out) << "ORDER BY and vnsort part";
  }
}
#endif

TEST(Collations, PutWordsInVietnameseOrder) {
  // Read off the order itself: the tone after the rest of the syllable
  // (an, àn, anh), đ after d, capitals first unless folded, clusters whole
  // with the compound order (cu before cha).
  struct Case {
    const char* collation;
    std::vector<std::string> words;  // in the order the collation gives them
  };
  const Case kCases[] = {
      {"VIET", {"Bàn", "an", "\xC3\xA0n", "anh", "ban", "b\xC3\xA0n", "da", "\xC4\x91" "a"}},
      {"VIET_NOCASE", {"an", "\xC3\xA0n", "anh", "ban", "Bàn", "b\xC3\xA0n", "da", "\xC4\x91" "a"}},
      {"VIET_COMPOUND", {"ca", "cu", "cha", "na", "ngo", "nhe", "ta", "tu", "tha", "tra"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.collation);
    Database db;
    db.Exec("CREATE TABLE t(w TEXT)");
    std::vector<std::string> shuffled = c.words;
    std::uint64_t seed = 7;
    support::Shuffle(shuffled, seed);
    db.Insert(shuffled);
    EXPECT_EQ(db.Column(std::string("SELECT w FROM t ORDER BY w COLLATE ") + c.collation), c.words);
  }
}

// A Vietnamese-looking string: syllables of the sample's letters in NFC,
// partly decomposed into combining marks, in mixed case, sometimes with a
// byte that is not UTF-8.
std::string RandomText(std::uint64_t& state, const std::vector<std::string>& words) {
  static constexpr char32_t kMarks[] = {0x0301, 0x0300, 0x0309, 0x0303, 0x0323, 0x0306, 0x0302, 0x031B};
  std::string text;
  const int syllables = 1 + static_cast<int>(NextRandom(state) % 3);
  for (int s = 0; s < syllables; ++s) {
    if (s > 0) text += ' ';
    const std::string& word = words[NextRandom(state) % words.size()];
    const bool decompose = NextRandom(state) % 3 == 0, upper = NextRandom(state) % 4 == 0;
    std::size_t i = 0;
    while (i < word.size()) {
      const Utf8Char c = VnDecodeUtf8(word.data() + i, word.size() - i);
      i += static_cast<std::size_t>(c.length);
      int code = VnUnicodeToViscii(c.value);
      if (code < 0) {
        AppendUtf8(text, c.value);
        continue;
      }
      if (upper) code = VnToUpper(code);
      if (!decompose) {
        AppendUtf8(text, VnVisciiToUnicode(code));
        continue;
      }
      // Base letter, then the marks in the order VIQR writes them; đ has
      // no decomposition.
      char base, mark1, mark2;
      const int n = VnDecompose(code, base, mark1, mark2);
      if (n > 1 && mark1 == VnGetMarkKey(8)) {
        AppendUtf8(text, VnVisciiToUnicode(code));
        continue;
      }
      AppendUtf8(text, static_cast<unsigned char>(base));
      for (char key : {mark1, mark2})
        for (int k = 0; k < 8 && key != '\0'; ++k)
          if (VnGetMarkKey(k) == key) AppendUtf8(text, kMarks[k]);
    }
  }
  if (NextRandom(state) % 10 == 0) text.insert(NextRandom(state) % (text.size() + 1), 1, static_cast<char>(0x80 + NextRandom(state) % 0x80));
  return text;
}

TEST(Collations, AreTotalSoAnIndexStaysWholeThroughChanges) {
  const std::vector<std::string> words = Words();
  std::uint64_t state = 1456;
  Database db;
  db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, w TEXT)");
  db.Exec("CREATE INDEX by_viet ON t(w COLLATE VIET)");
  db.Exec("CREATE INDEX by_nocase ON t(w COLLATE VIET_NOCASE)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* remove = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.Handle(), "INSERT INTO t(w) VALUES (?)", -1, &insert, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_prepare_v2(db.Handle(), "UPDATE t SET w = ?1 WHERE id = ?2", -1, &update, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_prepare_v2(db.Handle(), "DELETE FROM t WHERE id = ?1", -1, &remove, nullptr), SQLITE_OK);
  db.Exec("BEGIN");
  long rows = 0;
  for (int op = 0; op < 100000; ++op) {
    const std::string text = RandomText(state, words);
    const unsigned what = rows < 100 ? 0 : NextRandom(state) % 4;
    sqlite3_stmt* statement = what <= 1 ? insert : what == 2 ? update : remove;
    if (what <= 2) sqlite3_bind_text64(statement, 1, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (what >= 2) sqlite3_bind_int64(statement, what == 2 ? 2 : 1, 1 + static_cast<long>(NextRandom(state) % (rows + 50)));
    ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db.Handle());
    sqlite3_reset(statement);
    if (what <= 1) ++rows;
  }
  db.Exec("COMMIT");
  sqlite3_finalize(insert);
  sqlite3_finalize(update);
  sqlite3_finalize(remove);
  EXPECT_EQ(db.Column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  for (const char* collation : {"VIET", "VIET_NOCASE"}) {
    SCOPED_TRACE(collation);
    const std::string index = std::string(collation) == "VIET" ? "by_viet" : "by_nocase";
    const std::vector<std::string> indexed =
        db.Column("SELECT w FROM t INDEXED BY " + index + " ORDER BY w COLLATE " + collation);
    const std::vector<std::string> scanned =
        db.Column(std::string("SELECT w FROM t NOT INDEXED ORDER BY w COLLATE ") + collation + ", id");
    ASSERT_GT(indexed.size(), 1000u);
    EXPECT_TRUE(indexed == scanned) << "the index gives another order than a scan";
  }
}

TEST(VietKey, TakesEveryValue) {
  Database db;
  const std::string big = [] {
    std::string s;
    while (s.size() < 10'000'000) s += "Vi\xE1\xBB\x87t Nam \xC4\x91\xE1\xBA\xB9p ";
    return s;
  }();
  struct Case {
    const char* what;
    std::string sql;
    std::vector<std::string> texts;
    std::string want;  // the value's bytes
  };
  const Case kCases[] = {
      {"NULL gives NULL", "SELECT viet_key(NULL)", {}, "<null>"},
      {"NULL with options", "SELECT viet_key(NULL, 'nocase')", {}, "<null>"},
      {"the empty text", "SELECT viet_key('')", {}, KeyOf("", 0)},
      {"a NUL inside", "SELECT viet_key(CAST(X'61006200' AS TEXT))", {}, KeyOf(std::string("a\0b\0", 4), 0)},
      {"invalid UTF-8", "SELECT viet_key(CAST(X'FFC0AF61' AS TEXT))", {}, KeyOf("\xFF\xC0\xAF" "a", 0)},
      {"a BLOB as its bytes", "SELECT viet_key(X'C3A1')", {}, KeyOf("\xC3\xA1", 0)},
      {"options in any case and order", "SELECT viet_key('Ba', 'NoCase , compound')", {},
       KeyOf("Ba", VN_COLLATE_FOLD | VN_COLLATE_COMPOUND)},
      {"10 MB", "SELECT viet_key(?1, 'nocase')", {big}, KeyOf(big, VN_COLLATE_FOLD)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> got = db.Column(c.sql, c.texts);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0] == c.want);
  }
  std::string error;
  db.Column("SELECT viet_key('a', 'nocase,loud')", {}, &error);
  EXPECT_EQ(error, "viet_key: the options are 'nocase', 'compound' or 'compound,nocase'");
}

TEST(Collations, CompareLongAndOddValuesAsTheirKeys) {
  Database db;
  db.Exec("CREATE TABLE t(w TEXT)");
  const std::string longText(5000, 'a');  // keys beyond the stack buffer
  const std::vector<std::string> texts = {longText + "b", longText, std::string("a\0b", 3), "a", "\xFF", "",
                                          "a\xCC\x81", "\xC3\xA1", longText + "\xC3\xA0"};
  db.Insert(texts);
  for (const NamedCollation& c : kCollations) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(db.Column(std::string("SELECT w FROM t ORDER BY w COLLATE ") + c.name + ", rowid"),
              SortedByKey(texts, c.flags));
  }
}

}  // namespace
