// Large blocks of memory taken straight from the kernel and given straight
// back: the lines and keys of a run are freed all at once, and a block
// mapped on its own leaves the process when it goes, whatever the heap's
// policy, so the resident memory follows -S.  Pages are touched only as
// they are written.
#ifndef VNSORT_BLOCK_H
#define VNSORT_BLOCK_H

#include <cstddef>

namespace vnsort {

class Block {
 public:
  Block() = default;
  // Maps size bytes (at least 1); throws std::bad_alloc when the kernel
  // refuses.
  explicit Block(std::size_t size);
  Block(Block&& other) noexcept;
  Block& operator=(Block&& other) noexcept;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block();

  // Returns nothing once the block holds size bytes (at least its size),
  // its bytes kept, perhaps at another address; throws std::bad_alloc
  // when the kernel refuses, the block then as it was.
  void Grow(std::size_t size);

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vnsort

#endif  // VNSORT_BLOCK_H
