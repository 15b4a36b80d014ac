#include "vnsort/block.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace vnsort {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

Block::Block(std::size_t size) : size_(size > 0 ? size : 1) {
  void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  // Large pages where the kernel has them: a block is written from end to
  // end, and a fault for every 4 KiB of it costs more than the writing.
  if (size_ >= kLargePage) madvise(p, size_, MADV_HUGEPAGE);
}

void Block::Grow(std::size_t size) {
  if (size <= size_) return;
  if (!data_) {
    *this = Block(size);
    return;
  }
  // The pages move, not their bytes.
  void* p = mremap(data_, size_, size, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  size_ = size;
}

Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Block& Block::operator=(Block&& other) noexcept {
  if (this != &other) {
    if (data_) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Block::~Block() {
  if (data_) munmap(data_, size_);
}

}  // namespace vnsort
