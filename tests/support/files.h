// Files, temporary directories and memory files for the test programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support {

// Returns the bytes of the file at path; an empty string, with a test
// failure naming the path, when it cannot be opened.
std::string ReadFile(const std::filesystem::path& path);

// Returns true with bytes set to the file's contents, or false with bytes
// empty when the file cannot be opened: for files a test may do without.
bool TryReadFile(const std::filesystem::path& path, std::string& bytes);

// Returns true once the file at path holds bytes (made or replaced); false,
// with a test failure naming the path, when it cannot be written.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Returns the lines of text as std::getline cuts them: the line ends
// dropped, no empty line after a final line end, none at all for "".
std::vector<std::string> SplitLines(const std::string& text);

// Returns the lines, each followed by a line end.
std::string JoinLines(const std::vector<std::string>& lines);

// Returns true once all of bytes went to fd, false when a write failed
// (a reader that went away, a full device).
bool WriteAll(int fd, const std::string& bytes);

// Returns a memory file holding bytes, positioned at its start (close-on-exec),
// or -1 with a test failure.
int MemoryFile(const std::string& bytes = "");

// Returns all the bytes of fd from its start, read after seeking to offset 0.
std::string ReadBack(int fd);

// A fresh directory, removed with everything in it when this goes.  The
// programs run side by side, so every one gets a name of its own.
class TempDir {
 public:
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  // Returns true once /tmp/PREFIX-XXXXXX is made (any earlier directory of
  // this object removed first), false when mkdtemp fails.
  bool Create(const std::string& prefix);

  // Returns the directory, or an empty path before a successful Create.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace support
