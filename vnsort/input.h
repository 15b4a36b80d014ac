// The inputs: named files, or standard input for "-", read with read(2),
// and their lines one at a time.
#ifndef VNSORT_INPUT_H
#define VNSORT_INPUT_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vnsort {

class InputFile {
 public:
  // Opens the file name, or takes standard input for "-"; throws Failure
  // naming it when it cannot be opened.
  explicit InputFile(const std::string& name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Returns the number of bytes read into buffer[0..size), at most size and
  // 0 only at the end; throws Failure naming the file when reading fails
  // (a directory, a closed descriptor, an I/O error).
  std::size_t Read(char* buffer, std::size_t size);

  // Returns the name messages give the file: "standard input" for "-".
  const std::string& name() const { return name_; }

  // Returns the name as given on the command line ("-" for standard input).
  const std::string& given() const { return given_; }

 private:
  std::string given_;
  std::string name_;
  int fd_ = -1;
  bool owned_ = false;
};

// Returns the sum of the sizes of the named inputs when every one is a
// regular file, or -1 when one is not (standard input, a pipe) or cannot
// be examined: the most memory their lines can need is then known.
long long KnownInputSize(const std::vector<std::string>& names);

// The lines of one input, each without its line end.  The last line of
// the input counts as a line even without an end.
class LineReader {
 public:
  // Returns a reader of file's lines, ended by delimiter, that reads
  // chunk bytes at a time (more for a longer line).
  LineReader(InputFile& file, char delimiter, std::size_t chunk);

  // Returns true with line and length set to the next line, valid until the
  // next call; false at the end of the input.  Throws Failure as Read does.
  bool Next(const char*& line, std::size_t& length);

  InputFile& file() const { return file_; }

 private:
  InputFile& file_;
  char delimiter_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_;
  std::size_t start_ = 0;  // the next line's first byte
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace vnsort

#endif  // VNSORT_INPUT_H
