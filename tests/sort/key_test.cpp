// Where the sort key of a line starts, for the column and word switches.
#include "sort/key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "sort/options.h"

namespace {

struct Case {
  const char* line;
  int column;  // as typed with /#n
  int offset;  // as typed with /+n or /-n
  const char* key;
};

// Sets the two options as the command line leaves them, from the column as
// typed (1-based).  Every test starts from the defaults as the parse leaves
// them, column 0 and no word offset.
class KeyStartTest : public testing::Test {
 protected:
  static void Use(int typedColumn, int wordOffset) {
    gKeyColumn = static_cast<std::int16_t>(typedColumn - 1);
    gWordOffset = static_cast<std::int16_t>(wordOffset);
  }
  void SetUp() override { Use(1, 0); }
  void TearDown() override { Use(1, 0); }

  // The key KeyStart selects in line, as text.
  static std::string Key(const std::string& line) {
    const std::size_t start = KeyStart(line.c_str());
    EXPECT_LE(start, line.size());
    return line.substr(start > line.size() ? line.size() : start);
  }

  static void RunCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "line " << testing::PrintToString(std::string(c.line))
                                      << " /#" << c.column << " offset " << c.offset);
      Use(c.column, c.offset);
      EXPECT_EQ(Key(c.line), c.key);
    }
  }
};

TEST_F(KeyStartTest, ColumnAndWordOffsetOnHelloWorld) {
  RunCases({
      {"abc", 5, 0, ""},  // a column past the end gives the empty key
      {"hello world", 1, 0, "hello world"},
      {"hello world", 7, 0, "world"},
      {"hello world", 11, 0, "d"},
      {"hello world", 12, 0, ""},
      {"hello world", 1, -1, ""},  // nothing lies left of column 1
      {"hello world", 3, 1, "llo world"},
      {"hello world", 3, 2, "world"},
      {"hello world", 3, -1, "hello world"},
      {"hello world", 6, 1, "world"},  // the column is on the space
      {"hello world", 6, -1, "hello world"},
      {"hello world", 7, 1, "world"},  // the column is on the w
      {"hello world", 7, -1, "hello world"},  // a word starting at the column is not counted
      {"hello world", 8, -1, "world"},
      {"hello world", 8, 1, "orld"},
      {"hello world", 999, -1, "world"},
      {"hello world", 999, -2, "hello world"},
      {"hello world", 999, -3, ""},
      {"hello world", 999, 1, ""},
      {"hello world", 1, 1, "hello world"},
      {"hello world", 1, 2, "world"},
      {"hello world", 1, 3, ""},
  });
}

TEST_F(KeyStartTest, WordsSkipLeadingNonLetters) {
  RunCases({
      {"  12 abc def", 1, 1, "abc def"},
      {"  12 abc def", 1, 2, "def"},
      {"  12 abc def", 1, 3, ""},
      {"  12 abc def", 999, -2, "abc def"},
      {"  12 abc def", 999, -3, ""},  // 12 is no word
      {"12abc", 1, 1, "abc"},         // digits never belong to a word
      {"abc12", 999, -1, "abc12"},
      {"123 456", 1, 1, ""},
      {"", 1, 1, ""},
      {"", 1, -1, ""},
      {"", 3, 0, ""},
      {"  ", 2, 0, " "},
  });
}

TEST_F(KeyStartTest, MarkedLettersBelongToWords) {
  RunCases({
      // tiếng việt: ế and ệ are letters, so each syllable is one word.
      {"ti\xAA" "ng vi\xAE" "t", 999, -1, "vi\xAE" "t"},
      {"ti\xAA" "ng vi\xAE" "t", 999, -2, "ti\xAA" "ng vi\xAE" "t"},
      {"ti\xAA" "ng vi\xAE" "t", 3, 1, "\xAA" "ng vi\xAE" "t"},
      {"ti\xAA" "ng vi\xAE" "t", 3, 2, "vi\xAE" "t"},
      // đi đâu: đ starts a word.
      {"\xF0" "i \xF0\xE2" "u", 1, 2, "\xF0\xE2" "u"},
      {"\xF0" "i \xF0\xE2" "u", 999, -1, "\xF0\xE2" "u"},
      {"\xF0" "i \xF0\xE2" "u", 999, -2, "\xF0" "i \xF0\xE2" "u"},
      // Ẵm and Ỵ: capitals among the C0 codes.
      {"x \x05" "m", 999, -1, "\x05" "m"},
      {"\x1E" " \x05" "m", 1, 2, "\x05" "m"},
      {"ab\x02" "cd e", 1, 2, "e"},
  });
}

// Every code but NUL, between two words: a letter joins them into one word,
// anything else separates them.  The letters are the ASCII letters, the
// whole upper half and the six capitals among the C0 codes.
TEST_F(KeyStartTest, EveryCodeEitherJoinsOrSeparatesWords) {
  auto isLetter = [](int code) {
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || code >= 0x80 ||
           code == 0x02 || code == 0x05 || code == 0x06 || code == 0x14 || code == 0x19 ||
           code == 0x1E;
  };
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    const std::string line = std::string("ab") + static_cast<char>(code) + "cd";
    Use(1, 2);
    EXPECT_EQ(Key(line), isLetter(code) ? "" : "cd");
    Use(999, -1);
    EXPECT_EQ(Key(line), isLetter(code) ? line : "cd");
  }
}

TEST_F(KeyStartTest, DefaultsStartEveryKeyAtTheLine) {
  for (const char* line : {"", "x", "  12 abc", "\xF0\xE2" "u", "hello world"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(KeyStart(line), 0u);
  }
}

TEST_F(KeyStartTest, LeftOfColumnOneEveryKeyIsEmpty) {
  Use(1, -1);
  for (const char* line : {"", "x", "  12 abc", "\xF0\xE2" "u", "hello world"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(KeyStart(line), std::string(line).size());
  }
}

TEST_F(KeyStartTest, LineEndsAtItsFirstNul) {
  const char line[] = "ab\0cd ef";
  Use(5, 0);
  EXPECT_EQ(KeyStart(line), 2u);
  Use(1, 2);
  EXPECT_EQ(KeyStart(line), 2u);
  Use(999, -1);
  EXPECT_EQ(KeyStart(line), 0u);
}

TEST_F(KeyStartTest, PositionsBeyond16BitsOnLongLines) {
  // 70000 letters, a space and one more word: positions past 65535 must not
  // wrap, while the column itself stays a 16-bit option.
  const std::string line = std::string(70000, 'a') + " b";
  Use(1, 2);
  EXPECT_EQ(KeyStart(line.c_str()), 70001u);
  Use(32767, 0);
  EXPECT_EQ(KeyStart(line.c_str()), 32766u);
  Use(32767, 2);
  EXPECT_EQ(KeyStart(line.c_str()), 70001u);
  Use(32767, -1);
  EXPECT_EQ(KeyStart(line.c_str()), 0u);
  Use(32767, -32768);
  EXPECT_EQ(KeyStart(line.c_str()), line.size());
}

}  // namespace
