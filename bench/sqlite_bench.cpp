// Vietnamese order inside SQLite, timed side by side in one process:
// ORDER BY and CREATE INDEX on a table of generated Vietnamese words and
// names, by BINARY, by the extension's VIET collation and by an ICU "vi"
// collation registered through SQLite's C API, as an application would
// register one.
//
//   bench_sqlite MODULE WORDS [ROWS [ROUNDS]]
//
// MODULE is the extension (libvietsqlite.so), WORDS a list of words, one a
// line, in UTF-8 (hunspell-vi's word list, its header line skipped); ROWS
// defaults to 1,000,000 and ROUNDS to 5.  Each row is one to four words
// drawn with a fixed seed, a third of them capitalised, like names.  Every
// query runs ROUNDS times in turn with the others; the median of each is
// printed with its ratio to BINARY's.
#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/rows.h"

namespace {

int CompareByIcu(void* collator, int aLength, const void* a, int bLength, const void* b) {
  UErrorCode status = U_ZERO_ERROR;
  return ucol_strcollUTF8(static_cast<UCollator*>(collator), static_cast<const char*>(a), aLength,
                          static_cast<const char*>(b), bLength, &status);
}

// The floor of any collation SQLite calls back: the bytes compared.
int CompareBytes(void*, int aLength, const void* a, int bLength, const void* b) {
  const int c = std::memcmp(a, b, static_cast<std::size_t>(std::min(aLength, bLength)));
  return c != 0 ? c : aLength - bLength;
}

bool Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "bench_sqlite: %s: %s\n", sql.c_str(), error ? error : "");
    sqlite3_free(error);
    return false;
  }
  return true;
}

// Seconds that sql takes, stepping through every row it gives.
double Time(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  const auto start = std::chrono::steady_clock::now();
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return -1;
  long rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
  sqlite3_finalize(statement);
  const auto end = std::chrono::steady_clock::now();
  return rows >= 0 ? std::chrono::duration<double>(end - start).count() : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_sqlite MODULE WORDS [ROWS [ROUNDS]]\n");
    return 2;
  }
  const long rows = argc > 3 ? std::atol(argv[3]) : 1000000;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  const std::vector<std::string> words = bench::ReadWords(argv[2]);
  if (words.empty()) {
    std::fprintf(stderr, "bench_sqlite: no words in %s\n", argv[2]);
    return 2;
  }

  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_enable_load_extension(db, 1);
  char* error = nullptr;
  if (sqlite3_load_extension(db, argv[1], nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "bench_sqlite: %s\n", error ? error : "cannot load the extension");
    return 2;
  }
  UErrorCode status = U_ZERO_ERROR;
  UCollator* icu = ucol_open("vi", &status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "bench_sqlite: no ICU collator for vi\n");
    return 2;
  }
  sqlite3_create_collation_v2(db, "ICU_VI", SQLITE_UTF8, icu, CompareByIcu, nullptr);
  sqlite3_create_collation_v2(db, "BYTES", SQLITE_UTF8, nullptr, CompareBytes, nullptr);

  Exec(db, "CREATE TABLE t(w TEXT)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?)", -1, &insert, nullptr);
  std::size_t bytes = 0;
  bench::MakeRows(words, rows, [&](const std::string& row) {
    bytes += row.size();
    sqlite3_bind_text(insert, 1, row.data(), static_cast<int>(row.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  });
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  std::printf("%ld rows, %zu bytes of text, %d rounds; medians\n", rows, bytes, rounds);

  struct Query {
    const char* name;
    std::string sql;
    bool index;  // CREATE INDEX, dropped after each round
    std::vector<double> seconds;
  };
  std::vector<Query> queries = {
      {"ORDER BY, BINARY", "SELECT w FROM t ORDER BY w", false, {}},
      {"ORDER BY, COLLATE BYTES (callback)", "SELECT w FROM t ORDER BY w COLLATE BYTES", false, {}},
      {"ORDER BY, COLLATE VIET", "SELECT w FROM t ORDER BY w COLLATE VIET", false, {}},
      {"ORDER BY, COLLATE VIET_NOCASE", "SELECT w FROM t ORDER BY w COLLATE VIET_NOCASE", false, {}},
      {"ORDER BY, COLLATE ICU_VI", "SELECT w FROM t ORDER BY w COLLATE ICU_VI", false, {}},
      {"ORDER BY viet_key(w)", "SELECT w FROM t ORDER BY viet_key(w)", false, {}},
      {"CREATE INDEX, BINARY", "CREATE INDEX i ON t(w)", true, {}},
      {"CREATE INDEX, COLLATE BYTES", "CREATE INDEX i ON t(w COLLATE BYTES)", true, {}},
      {"CREATE INDEX, COLLATE VIET", "CREATE INDEX i ON t(w COLLATE VIET)", true, {}},
      {"CREATE INDEX, COLLATE ICU_VI", "CREATE INDEX i ON t(w COLLATE ICU_VI)", true, {}},
  };
  for (int r = 0; r < rounds; ++r)
    for (Query& q : queries) {
      const double s = Time(db, q.sql);
      if (q.index) Exec(db, "DROP INDEX i");
      q.seconds.push_back(s);
    }
  auto median = [&](const char* name) {
    for (const Query& q : queries)
      if (std::strcmp(q.name, name) == 0) return Median(q.seconds);
    return -1.0;
  };
  const double binaryOrder = median("ORDER BY, BINARY"), binaryIndex = median("CREATE INDEX, BINARY");
  for (const Query& q : queries) {
    const double m = Median(q.seconds);
    std::printf("%-36s %8.3f s  %5.2f x BINARY\n", q.name, m, m / (q.index ? binaryIndex : binaryOrder));
  }
  std::printf("ICU_VI / VIET: ORDER BY %.2f, CREATE INDEX %.2f\n",
              median("ORDER BY, COLLATE ICU_VI") / median("ORDER BY, COLLATE VIET"),
              median("CREATE INDEX, COLLATE ICU_VI") / median("CREATE INDEX, COLLATE VIET"));
  ucol_close(icu);
  sqlite3_close(db);
  return 0;
}
