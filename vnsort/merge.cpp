#include "vnsort/merge.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <cstring>

#include "vnsort/block.h"
#include "vnsort/input.h"
#include "vnsort/parallel.h"

namespace vnsort {
namespace {

// The most lines a piece holds for each byte of its chunk: a file of
// short lines would otherwise need records many times the chunk's size.
constexpr std::size_t kBytesPerLine = 16;

// A stretch of one file being merged: its complete lines and their keys,
// and the bytes after the last line cut, which begin the next piece.
// The parts the keys of a piece are made in, on as many threads, and the
// fewest lines a part made by a thread of its own has: a file that gives
// much of the merge's lines would otherwise wait for one thread to key
// each of its pieces.
constexpr std::size_t kKeyParts = 4;
constexpr std::size_t kLinesPerPart = 1024;

struct Piece {
  Block text;
  Block keys[kKeyParts];  // of each part
  Block records;
  std::size_t count = 0;  // records
  std::size_t rest = 0;   // in text: the first byte not cut into a line
  std::size_t filled = 0;  // in text: the bytes held
  bool last = false;       // no piece follows
};

// Returns nothing once records[0..count) have their keys, made one after
// the other in keys; their places are set once all are made, as the room
// for them may move while it grows.
void MakeKeys(Record* records, std::size_t count, Block& keys, const LineKey& lineKey) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Record& r = records[i];
    const std::size_t bound = lineKey.Bound(r.lineLength);
    if (keys.size() < used + bound) keys.Grow(std::max(used + bound, 2 * keys.size()));
    r.keyLength = lineKey.Make(r.line, r.lineLength, reinterpret_cast<std::uint8_t*>(keys.data()) + used);
    used += r.keyLength;
  }
  const auto* key = reinterpret_cast<const std::uint8_t*>(keys.data());
  for (std::size_t i = 0; i < count; ++i) {
    Record& r = records[i];
    r.key = key;
    r.prefix = KeyPrefix(key, r.keyLength);
    key += r.keyLength;
  }
}

// Returns nothing once piece holds carry[0..carryLength) and what file
// gives after it, cut into lines, at least one unless the file has ended
// (ended is then set), and the keys of those lines, made in parts on
// helpers from the pool as well when there is one.
void Load(Piece& piece, InputFile& file, bool& ended, const char* carry, std::size_t carryLength,
          const MergeSettings& settings, WorkerPool* helpers) {
  const std::size_t chunk = std::max<std::size_t>(settings.chunk, 1);
  const std::size_t most = std::max<std::size_t>(chunk / kBytesPerLine, 1);
  piece.text.Grow(carryLength + chunk);
  if (carryLength > 0) std::memcpy(piece.text.data(), carry, carryLength);
  piece.filled = carryLength;
  piece.count = 0;
  std::size_t start = 0;
  for (;;) {
    char* const text = piece.text.data();
    while (!ended && piece.filled < piece.text.size()) {
      const std::size_t n = file.Read(text + piece.filled, piece.text.size() - piece.filled);
      if (n == 0) ended = true;
      piece.filled += n;
    }
    while (piece.count < most && start < piece.filled) {
      const void* hit = std::memchr(text + start, settings.delimiter, piece.filled - start);
      std::size_t length;
      if (hit) {
        length = static_cast<std::size_t>(static_cast<const char*>(hit) - (text + start));
      } else if (ended) {
        length = piece.filled - start;
      } else {
        break;
      }
      if (piece.records.size() < (piece.count + 1) * sizeof(Record))
        piece.records.Grow(std::max((piece.count + 1) * sizeof(Record), 2 * piece.records.size()));
      reinterpret_cast<Record*>(piece.records.data())[piece.count++] = Record{0, nullptr, text + start, 0, length};
      start += hit ? length + 1 : length;
    }
    if (piece.count > 0 || ended) break;
    // One line longer than the room: twice the room.
    piece.text.Grow(2 * piece.text.size());
  }
  piece.rest = start;
  piece.last = ended && start == piece.filled;

  // The keys are made in parts, whatever the number of lines, so that each
  // part's room holds about the same share of every piece and the rooms
  // together what one would; the parts are taken in turn by this thread
  // and by helpers handed to the pool when the piece has lines enough for
  // them.  A helper that starts once every part is taken has nothing to
  // do, so this thread waits only for parts being made.
  auto* const records = reinterpret_cast<Record*>(piece.records.data());
  const std::size_t parts = std::min(kKeyParts, std::max<std::size_t>(piece.count, 1));
  const std::size_t helping = helpers ? std::min(parts, piece.count / kLinesPerPart) : 0;
  struct Shared {
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable made;
    std::size_t done = 0;
    std::exception_ptr failure;
  };
  const auto shared = std::make_shared<Shared>();
  const std::size_t count = piece.count;
  Block* const keys = piece.keys;
  const LineKey* const lineKey = settings.key;
  const auto work = [records, count, parts, keys, lineKey](Shared& state) {
    for (std::size_t j; (j = state.next.fetch_add(1)) < parts;) {
      std::exception_ptr failure;
      try {
        const std::size_t from = count * j / parts, to = count * (j + 1) / parts;
        MakeKeys(records + from, to - from, keys[j], *lineKey);
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard<std::mutex> hold(state.lock);
      if (failure && !state.failure) state.failure = failure;
      if (++state.done == parts) state.made.notify_all();
    }
  };
  for (std::size_t i = 1; i < helping; ++i) helpers->Submit([shared, work] { work(*shared); });
  work(*shared);
  std::unique_lock<std::mutex> hold(shared->lock);
  shared->made.wait(hold, [&] { return shared->done == parts; });
  if (shared->failure) std::rethrow_exception(shared->failure);
}

// One file being merged: the piece whose lines it gives, the next piece
// being loaded meanwhile, and the current line; or sorted records held in
// memory.
class Head {
 public:
  Head(const std::string& path, const MergeSettings& settings, WorkerPool& pool)
      : file_(std::make_unique<InputFile>(path)), settings_(&settings), pool_(&pool) {
    loading_ = pool_->Submit([this] { Load(pieces_[1], *file_, ended_, nullptr, 0, *settings_, pool_); });
  }
  explicit Head(const Held& held) : held_(held) {}
  ~Head() {
    if (loading_.valid()) loading_.wait();
  }
  Head(const Head&) = delete;
  Head& operator=(const Head&) = delete;

  // Returns true with record set to the next line and its key; false at
  // the end of the file.
  bool Advance() {
    if (held_.records) {
      if (next_ == held_.count) return false;
      record = held_.records[next_++];
      return true;
    }
    while (next_ == pieces_[current_].count) {
      if (!loading_.valid()) return false;
      loading_.get();
      current_ ^= 1;
      next_ = 0;
      const Piece& piece = pieces_[current_];
      if (!piece.last) {
        Piece& following = pieces_[current_ ^ 1];
        loading_ = pool_->Submit([this, &following, &piece] {
          Load(following, *file_, ended_, piece.text.data() + piece.rest, piece.filled - piece.rest, *settings_, pool_);
        });
      }
    }
    record = reinterpret_cast<const Record*>(pieces_[current_].records.data())[next_++];
    return true;
  }

  Record record{};

 private:
  std::unique_ptr<InputFile> file_;
  const MergeSettings* settings_;
  WorkerPool* pool_;
  Piece pieces_[2];
  int current_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
  std::future<void> loading_;  // of pieces_[current_ ^ 1]
  Held held_;
};

// Merges the files of heads into out.
void MergeOpen(std::vector<std::unique_ptr<Head>>& heads, const MergeSettings& settings, Writer& out) {
  std::vector<unsigned> heap;
  for (unsigned i = 0; i < heads.size(); ++i)
    if (heads[i]->Advance()) heap.push_back(i);
  // A comes before b: by the order, then by file.
  const auto before = [&](unsigned a, unsigned b) {
    const int c = settings.order.Compare(heads[a]->record, heads[b]->record);
    return c < 0 || (c == 0 && a < b);
  };
  const auto siftDown = [&](std::size_t i) {
    const std::size_t n = heap.size();
    for (;;) {
      std::size_t best = i;
      const std::size_t l = 2 * i + 1, r = l + 1;
      if (l < n && before(heap[l], heap[best])) best = l;
      if (r < n && before(heap[r], heap[best])) best = r;
      if (best == i) return;
      std::swap(heap[i], heap[best]);
      i = best;
    }
  };
  for (std::size_t i = heap.size() / 2; i-- > 0;) siftDown(i);

  std::vector<std::uint8_t> last;
  bool written = false;
  while (!heap.empty()) {
    Head& head = *heads[heap[0]];
    const Record& r = head.record;
    const bool same = settings.unique && written && r.keyLength == last.size() &&
                      (r.keyLength == 0 || std::memcmp(r.key, last.data(), r.keyLength) == 0);
    if (!same) {
      out.Line(r.line, r.lineLength, settings.delimiter);
      if (settings.unique) {
        last.assign(r.key, r.key + r.keyLength);
        written = true;
      }
    }
    if (!head.Advance()) {
      heap[0] = heap.back();
      heap.pop_back();
    }
    if (!heap.empty()) siftDown(0);
  }
}

// Merges sources[first..first+count), and held after them when it holds
// records, into out; the runs among the sources go.
void MergeGroup(std::vector<MergeSource>& sources, std::size_t first, std::size_t count,
                const MergeSettings& settings, Writer& out, const Held& held = Held{}) {
  // The workers: the merge's own thread is one of settings.threads.
  WorkerPool pool(std::max(settings.threads, 1u) - 1);
  std::vector<std::unique_ptr<Head>> heads;
  heads.reserve(count + 1);
  for (std::size_t i = 0; i < count; ++i) heads.push_back(std::make_unique<Head>(sources[first + i].path, settings, pool));
  if (held.records) heads.push_back(std::make_unique<Head>(held));
  MergeOpen(heads, settings, out);
  heads.clear();
  for (std::size_t i = 0; i < count; ++i) sources[first + i].run.reset();
}

std::unique_ptr<TempFile> MergeGroupIntoRun(std::vector<MergeSource>& sources, std::size_t first, std::size_t count,
                                            const MergeSettings& settings, const std::string& dir) {
  auto run = std::make_unique<TempFile>(dir, "vnsort");
  Writer writer(run->fd(), run->path(), settings.chunk);
  MergeGroup(sources, first, count, settings, writer);
  writer.Flush();
  run->Close();
  return run;
}

// Returns the size of the file at path when it is a regular file, or 0.
std::uint64_t FileBytes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

std::size_t MergeChunk(std::size_t memory, unsigned fanIn) {
  const std::size_t files = std::max(fanIn, 2u);
  return std::clamp(memory / (80 * files), std::size_t{4096}, std::size_t{1} << 20);
}

std::unique_ptr<TempFile> MergeIntoRun(std::vector<MergeSource> sources, const MergeSettings& settings,
                                       const std::string& dir) {
  return MergeGroupIntoRun(sources, 0, sources.size(), settings, dir);
}

void MergeFiles(std::vector<MergeSource> sources, const MergeSettings& settings, Writer& out, const Held& held) {
  const std::size_t fanIn = std::max(settings.fanIn, 2u);
  // Records held in memory take one of the last merge's places.
  const std::size_t inMemory = held.records && held.count > 0 ? 1 : 0;
  std::size_t turn = 0;
  std::vector<std::uint64_t> sizes;
  for (const MergeSource& source : sources) sizes.push_back(FileBytes(source.path));
  while (sources.size() + inMemory > fanIn) {
    // Merging k files takes k - 1 from their number: as many as bring it
    // down to fanIn, at most fanIn at a time, and of all the stretches of
    // that many neighbours (so that ties keep the order of the files) the
    // one of the fewest bytes, which are written twice.
    const std::size_t count = std::min(fanIn, sources.size() + inMemory - fanIn + 1);
    std::size_t first = 0;
    std::uint64_t least = 0, sum = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      sum += sizes[i];
      if (i + 1 < count) continue;
      if (i + 1 > count) sum -= sizes[i - count];
      if (i + 1 == count || sum < least) {
        least = sum;
        first = i + 1 - count;
      }
    }
    const std::string& dir = settings.tempDirs[turn++ % settings.tempDirs.size()];
    auto run = MergeGroupIntoRun(sources, first, count, settings, dir);
    MergeSource merged;
    merged.path = run->path();
    merged.run = std::move(run);
    const auto at = static_cast<std::ptrdiff_t>(first);
    sources.erase(sources.begin() + at, sources.begin() + at + static_cast<std::ptrdiff_t>(count));
    sources.insert(sources.begin() + at, std::move(merged));
    sizes.erase(sizes.begin() + at, sizes.begin() + at + static_cast<std::ptrdiff_t>(count));
    sizes.insert(sizes.begin() + at, least);
  }
  MergeGroup(sources, 0, sources.size(), settings, out, inMemory ? held : Held{});
}

}  // namespace vnsort
