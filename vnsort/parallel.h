// Work on several threads: a task run once for each of n threads, and the
// sort of an array of records split among them.
//
// Threads are started for each piece of work and joined before it
// returns, so nothing outlives a call and no state is shared between
// calls; a worker pool's threads live as long as the pool.  Every thread
// started has the cleanup signals blocked (tempfiles.h).
#ifndef VNSORT_PARALLEL_H
#define VNSORT_PARALLEL_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "vnsort/record.h"

namespace vnsort {

// Returns nothing once task(i) has run for every i in [0, count), on count
// threads of which the caller's is one; rethrows the first exception a
// task threw, after every thread has ended.
void RunInParallel(unsigned count, const std::function<void(unsigned)>& task);

// Threads that run tasks handed to them, in the order given, each on the
// first thread free.  A pool of no threads (or one whose threads could
// not be started) runs each task in Submit.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  // Returns once every task submitted has run and the threads have ended.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Returns the future of task: ready once it has run, holding what it
  // threw.
  std::future<void> Submit(std::function<void()> task);

 private:
  void Work();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> tasks_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Returns nothing once records[0..n) are in order: stably (ties as they
// came) when stable is set.  scratch has room for n records; threads is
// how many threads may work on it (1: the caller's alone).
void SortRecords(Record* records, std::size_t n, Record* scratch, const Order& order, bool stable, unsigned threads);

}  // namespace vnsort

#endif  // VNSORT_PARALLEL_H
