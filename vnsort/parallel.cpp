#include "vnsort/parallel.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "vnsort/tempfiles.h"

namespace vnsort {

void RunInParallel(unsigned count, const std::function<void(unsigned)>& task) {
  if (count <= 1) {
    task(0);
    return;
  }
  std::exception_ptr first;
  std::mutex lock;
  const auto guarded = [&](unsigned i) {
    try {
      task(i);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(lock);
      if (!first) first = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(count - 1);
  {
    const SignalsBlocked blocked;  // inherited by the threads started here
    try {
      for (unsigned i = 1; i < count; ++i) threads.emplace_back(guarded, i);
    } catch (...) {
      // No thread to be had: the rest of the work runs here.
      for (unsigned i = static_cast<unsigned>(threads.size()) + 1; i < count; ++i) guarded(i);
    }
  }
  guarded(0);
  for (std::thread& thread : threads) thread.join();
  if (first) std::rethrow_exception(first);
}

WorkerPool::WorkerPool(unsigned threads) {
  const SignalsBlocked blocked;  // inherited by the threads started here
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    // Fewer threads, or none: tasks then run in Submit.
  }
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::future<void> WorkerPool::Submit(std::function<void()> task) {
  std::packaged_task<void()> work(std::move(task));
  std::future<void> done = work.get_future();
  if (threads_.empty()) {
    work();
    return done;
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    tasks_.push_back(std::move(work));
  }
  wake_.notify_one();
  return done;
}

void WorkerPool::Work() {
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return closing_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

namespace {

// The sorts below never copy the order: it is a few flags.
struct Less {
  const Order* order;
  bool operator()(const Record& a, const Record& b) const { return order->Less(a, b); }
};

// Returns the number of elements of a[0..an) among the first p of the
// stable merge of a and b (ties taken from a first).
std::size_t SplitPoint(const Record* a, std::size_t an, const Record* b, std::size_t bn, std::size_t p, Less less) {
  std::size_t lo = p > bn ? p - bn : 0;
  std::size_t hi = p < an ? p : an;
  // The smallest i for which a[i] comes after b[p - i - 1].
  while (lo < hi) {
    const std::size_t i = lo + (hi - lo) / 2;
    const std::size_t j = p - i;
    if (j == 0 || less(b[j - 1], a[i])) {
      hi = i;
    } else {
      lo = i + 1;
    }
  }
  return lo;
}

// Merges a[0..an) and b[0..bn) stably into out, on threads threads, each
// writing its own stretch of out.
void ParallelMerge(const Record* a, std::size_t an, const Record* b, std::size_t bn, Record* out, Less less,
                   unsigned threads) {
  const std::size_t total = an + bn;
  RunInParallel(threads, [&](unsigned t) {
    const std::size_t p0 = total * t / threads, p1 = total * (t + 1) / threads;
    const std::size_t i0 = SplitPoint(a, an, b, bn, p0, less), i1 = SplitPoint(a, an, b, bn, p1, less);
    std::merge(a + i0, a + i1, b + (p0 - i0), b + (p1 - i1), out + p0, less);
  });
}

}  // namespace

void SortRecords(Record* records, std::size_t n, Record* scratch, const Order& order, bool stable, unsigned threads) {
  const Less less{&order};
  // Below some thousands of records a thread costs more than it saves.
  constexpr std::size_t kPerThread = 16384;
  if (threads > n / kPerThread) threads = static_cast<unsigned>(n / kPerThread);
  if (threads <= 1) {
    if (stable) {
      std::stable_sort(records, records + n, less);
    } else {
      std::sort(records, records + n, less);
    }
    return;
  }
  // Pieces sorted side by side, then merged in pairs, round after round,
  // between the array and the scratch space, every merge on all threads.
  const unsigned pieces = threads;
  std::vector<std::size_t> bounds(pieces + 1);
  for (unsigned i = 0; i <= pieces; ++i) bounds[i] = n * i / pieces;
  RunInParallel(threads, [&](unsigned i) {
    if (stable) {
      std::stable_sort(records + bounds[i], records + bounds[i + 1], less);
    } else {
      std::sort(records + bounds[i], records + bounds[i + 1], less);
    }
  });
  Record* from = records;
  Record* to = scratch;
  while (bounds.size() > 2) {
    std::vector<std::size_t> merged;
    merged.push_back(0);
    for (std::size_t k = 0; k + 1 < bounds.size(); k += 2) {
      const std::size_t begin = bounds[k];
      if (k + 2 < bounds.size()) {
        const std::size_t middle = bounds[k + 1], end = bounds[k + 2];
        ParallelMerge(from + begin, middle - begin, from + middle, end - middle, to + begin, less, threads);
        merged.push_back(end);
      } else {
        const std::size_t end = bounds[k + 1];
        std::copy(from + begin, from + end, to + begin);
        merged.push_back(end);
      }
    }
    bounds = std::move(merged);
    std::swap(from, to);
  }
  if (from != records) {
    RunInParallel(threads, [&](unsigned t) {
      const std::size_t b = n * t / threads, e = n * (t + 1) / threads;
      std::copy(from + b, from + e, records + b);
    });
  }
}

}  // namespace vnsort
