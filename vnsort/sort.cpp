#include "vnsort/sort.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "vnsort/block.h"
#include "vnsort/input.h"
#include "vnsort/merge.h"
#include "vnsort/parallel.h"
#include "vnsort/tempfiles.h"

namespace vnsort {
namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

// Keys of one thread, cut one after the other from large blocks.
class KeyArena {
 public:
  explicit KeyArena(std::size_t chunk) : chunk_(chunk) {}

  // Returns room for size bytes, valid until the arena goes.
  std::uint8_t* Room(std::size_t size) {
    if (blocks_.empty() || blocks_.back().size() - used_ < size) {
      blocks_.emplace_back(std::max(chunk_, size));
      used_ = 0;
    }
    return reinterpret_cast<std::uint8_t*>(blocks_.back().data()) + used_;
  }

  // Returns nothing; the first size bytes of the last room are kept.
  void Keep(std::size_t size) {
    used_ += size;
    kept_ += size;
  }

  std::size_t kept() const { return kept_; }

 private:
  std::size_t chunk_;
  std::vector<Block> blocks_;
  std::size_t used_ = 0;  // of the last block
  std::size_t kept_ = 0;
};

struct Batch {
  Batch(std::size_t most, unsigned threads, std::size_t keyChunk)
      : recordBlock(std::min(most, kFirstRecords) * sizeof(Record)),
        records(reinterpret_cast<Record*>(recordBlock.data())),
        room(std::min(most, kFirstRecords)),
        capacity(most) {
    arenas.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) arenas.emplace_back(keyChunk);
  }

  // Returns the bytes the batch holds: the text read, the keys, and the
  // records twice over, as the sort needs as much again beside them.
  std::size_t Usage() const {
    std::size_t keys = 0;
    for (const KeyArena& arena : arenas) keys += arena.kept();
    return textBytes + keys + 2 * count * sizeof(Record);
  }

  char* text() const { return text_.back().data(); }
  std::size_t textSize() const { return text_.empty() ? 0 : text_.back().size(); }

  // Returns nothing once the block being read has room behind filled: a
  // new block of at least size bytes, which takes over the bytes of the
  // last one not yet cut into lines.
  void NewTextBlock(std::size_t size, const char* pending, std::size_t length) {
    Block block(std::max(size, 2 * length));
    if (length > 0) std::memcpy(block.data(), pending, length);
    // A block no line was cut from (one long line filled it) is no longer
    // needed once its bytes are copied.
    if (!text_.empty() && scanned == 0) {
      textBytes -= filled;
      text_.pop_back();
    }
    text_.push_back(std::move(block));
    scanned = 0;
    filled = length;
    textBytes += length;
  }

  bool HasText() const { return !text_.empty(); }

  // Returns true once there is room for one more record: the array
  // doubled, up to capacity; false when it holds capacity already.
  bool RoomForRecord() {
    if (count < room) return true;
    if (room == capacity) return false;
    room = std::min(capacity, 2 * room);
    recordBlock.Grow(room * sizeof(Record));
    records = reinterpret_cast<Record*>(recordBlock.data());
    return true;
  }

  // Returns true once there is room for n records in all: the array grown
  // to twice its room or to n, up to capacity; false when n is more than
  // capacity.
  bool RoomForRecords(std::size_t n) {
    if (n <= room) return true;
    if (n > capacity) return false;
    room = std::min(capacity, std::max(2 * room, n));
    recordBlock.Grow(room * sizeof(Record));
    records = reinterpret_cast<Record*>(recordBlock.data());
    return true;
  }

  // The records an array starts with: it grows by doubling, its pages
  // moved and not copied, so that input of unknown size needs no array
  // the size of the whole budget from the start.
  static constexpr std::size_t kFirstRecords = 1 << 16;

  std::vector<Block> text_;
  std::size_t scanned = 0;  // in the last text block: where the next line starts
  std::size_t filled = 0;   // in the last text block: the bytes read
  std::size_t textBytes = 0;
  Block recordBlock;
  Record* records;
  std::size_t room;  // records the array has room for now
  std::size_t count = 0;
  std::size_t capacity;  // the most it may have room for
  std::vector<KeyArena> arenas;
};

// Returns the key of one record made in arena, its fields set.
inline void KeyRecord(Record& r, KeyArena& arena, const LineKey& key) {
  std::uint8_t* room = arena.Room(key.Bound(r.lineLength));
  const std::size_t size = key.Make(r.line, r.lineLength, room);
  arena.Keep(size);
  r.key = room;
  r.keyLength = size;
  r.prefix = KeyPrefix(room, size);
}

// Returns nothing once records [from, to) of batch have keys, made by up
// to threads threads, each into its own arena.
void MakeKeys(Batch& batch, std::size_t from, std::size_t to, const LineKey& key, unsigned threads) {
  const std::size_t n = to - from;
  constexpr std::size_t kPerThread = 4096;
  if (threads > n / kPerThread) threads = static_cast<unsigned>(std::max<std::size_t>(n / kPerThread, 1));
  RunInParallel(threads, [&](unsigned t) {
    KeyArena& arena = batch.arenas[t];
    const std::size_t begin = from + n * t / threads, end = from + n * (t + 1) / threads;
    for (std::size_t i = begin; i < end; ++i) KeyRecord(batch.records[i], arena, key);
  });
}

// Returns true once the lines of the last text block from scanned to filled
// (the complete ones, and at the end of the file the last one too) are
// records of batch with their keys, cut and keyed by threads threads, each
// its own stretch of the bytes; false, with nothing done, when the records
// would pass the batch's capacity or the stretch is too short to share.
bool CutAndKeyInParallel(Batch& batch, bool ended, char delimiter, const LineKey& key, unsigned threads) {
  constexpr std::size_t kPerThread = 256 * kKiB;
  const std::size_t from = batch.scanned, to = batch.filled;
  if (threads > (to - from) / kPerThread) threads = static_cast<unsigned>((to - from) / kPerThread);
  if (threads <= 1) return false;
  const char* const text = batch.text();
  const auto bound = [&](unsigned t) { return from + (to - from) * t / threads; };
  // First the line ends each stretch holds, and where its last one is.
  std::vector<std::size_t> ends(threads), last(threads);
  RunInParallel(threads, [&](unsigned t) {
    const char* p = text + bound(t);
    const char* const end = text + bound(t + 1);
    std::size_t n = 0;
    const char* after = nullptr;
    while (p < end) {
      const void* hit = std::memchr(p, delimiter, static_cast<std::size_t>(end - p));
      if (!hit) break;
      ++n;
      p = static_cast<const char*>(hit) + 1;
      after = p;
    }
    ends[t] = n;
    last[t] = after ? static_cast<std::size_t>(after - text) : 0;
  });
  std::size_t lines = 0, scanned = from;
  std::vector<std::size_t> firstRecord(threads), firstByte(threads);
  for (unsigned t = 0; t < threads; ++t) {
    firstRecord[t] = batch.count + lines;
    firstByte[t] = scanned;
    lines += ends[t];
    if (ends[t] > 0) scanned = last[t];
  }
  const bool tail = ended && scanned < to;  // the file's last line, not ended
  if (!batch.RoomForRecords(batch.count + lines + (tail ? 1 : 0))) return false;
  RunInParallel(threads, [&](unsigned t) {
    KeyArena& arena = batch.arenas[t];
    Record* r = batch.records + firstRecord[t];
    const char* p = text + firstByte[t];
    for (std::size_t i = 0; i < ends[t]; ++i, ++r) {
      const char* hit = static_cast<const char*>(std::memchr(p, delimiter, static_cast<std::size_t>(text + to - p)));
      *r = Record{0, nullptr, p, 0, static_cast<std::size_t>(hit - p)};
      KeyRecord(*r, arena, key);
      p = hit + 1;
    }
    if (tail && t == threads - 1) {
      *r = Record{0, nullptr, p, 0, static_cast<std::size_t>(text + to - p)};
      KeyRecord(*r, arena, key);
    }
  });
  batch.count += lines + (tail ? 1 : 0);
  batch.scanned = tail ? to : scanned;
  return true;
}

// Returns nothing once the batch's records are in order.
void SortBatch(Batch& batch, const SortSettings& settings) {
  Block scratch(batch.count * sizeof(Record));
  SortRecords(batch.records, batch.count, reinterpret_cast<Record*>(scratch.data()), settings.order,
              settings.stable || settings.unique, settings.threads);
}

// Returns nothing once the batch's records are in order and written to
// out, each line ended by the delimiter, the later of two equal keys left
// out under -u.
void WriteBatch(Batch& batch, const SortSettings& settings, Writer& out) {
  SortBatch(batch, settings);
  // The lines lie anywhere in the text: each is asked for some lines ahead
  // of its turn, so that the copies do not wait on memory one by one.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < batch.count; ++i) {
    if (i + kAhead < batch.count) __builtin_prefetch(batch.records[i + kAhead].line);
    const Record& r = batch.records[i];
    if (settings.unique && i > 0 && Order::SameKey(r, batch.records[i - 1])) continue;
    out.Line(r.line, r.lineLength, settings.delimiter);
  }
}

struct StackedRun {
  std::unique_ptr<TempFile> file;
  unsigned level;
};

}  // namespace

SortReport SortFiles(const std::vector<std::string>& names, const SortSettings& settings, Writer& out) {
  SortReport report;
  const std::size_t budget = std::max<std::size_t>(settings.memory, 1);
  const unsigned threads = std::max(settings.threads, 1u);
  // A block is a thirty-second of the budget, so that a batch ends close
  // to it; a key chunk a sixty-fourth, as every thread has its own.
  const std::size_t blockSize = std::clamp(budget / 32, std::size_t{256}, 64 * kMiB);
  const std::size_t keyChunk = std::clamp(budget / 64, 64 * kKiB, 16 * kMiB);
  const std::size_t ioChunk = std::clamp(budget / 64, 4 * kKiB, 1 * kMiB);
  std::size_t capacity = std::max<std::size_t>(budget / (2 * sizeof(Record)), 64);
  // No more lines than bytes, and one more for each file's last line.
  const long long known = KnownInputSize(names);
  if (known >= 0) capacity = std::min(capacity, static_cast<std::size_t>(known) + names.size() + 1);

  MergeSettings merge;
  merge.key = settings.key;
  merge.order = settings.order;
  merge.unique = settings.unique;
  merge.delimiter = settings.delimiter;
  merge.fanIn = settings.fanIn;
  merge.chunk = MergeChunk(budget, merge.fanIn);
  merge.threads = threads;
  merge.tempDirs = settings.tempDirs;
  std::size_t turn = 0;
  const auto nextDir = [&]() -> const std::string& { return settings.tempDirs[turn++ % settings.tempDirs.size()]; };

  std::vector<StackedRun> stack;
  const auto spill = [&](Batch& batch) {
    auto run = std::make_unique<TempFile>(nextDir(), "vnsort");
    Writer writer(run->fd(), run->path(), ioChunk);
    WriteBatch(batch, settings, writer);
    writer.Flush();
    run->Close();
    ++report.runs;
    stack.push_back(StackedRun{std::move(run), 0});
  };
  // fanIn runs of one level become one run of the next; called once the
  // batch they came from is gone, so that the merge's memory is not added
  // to a whole batch's.
  const auto mergeStacked = [&] {
    const std::size_t fanIn = std::max(settings.fanIn, 2u);
    while (stack.size() >= fanIn) {
      const unsigned level = stack.back().level;
      const auto first = stack.end() - static_cast<std::ptrdiff_t>(fanIn);
      if (!std::all_of(first, stack.end(), [&](const StackedRun& s) { return s.level == level; })) break;
      std::vector<MergeSource> sources;
      for (auto it = first; it != stack.end(); ++it) sources.push_back(MergeSource{it->file->path(), std::move(it->file)});
      stack.erase(first, stack.end());
      stack.push_back(StackedRun{MergeIntoRun(std::move(sources), merge, nextDir()), level + 1});
      ++report.runs;
    }
  };

  auto batch = std::make_unique<Batch>(capacity, threads, keyChunk);
  std::size_t next = 0;  // the next input to open
  std::unique_ptr<InputFile> file;
  bool ended = false;  // the open file has no more bytes to read
  for (;;) {
    if (!file) {
      if (next == names.size()) break;
      file = std::make_unique<InputFile>(names[next++]);
      ended = false;
    }
    const std::size_t usageBefore = batch->Usage();
    if (!batch->HasText() || batch->filled == batch->textSize())
      batch->NewTextBlock(blockSize, batch->HasText() ? batch->text() + batch->scanned : nullptr,
                          batch->HasText() ? batch->filled - batch->scanned : 0);
    char* text = batch->text();
    const std::size_t before = batch->filled;
    while (!ended && batch->filled < batch->textSize()) {
      const std::size_t n = file->Read(text + batch->filled, batch->textSize() - batch->filled);
      if (n == 0) ended = true;
      batch->filled += n;
    }
    batch->textBytes += batch->filled - before;

    // The lines the block now holds complete, and at the end of the file
    // the last one, ended or not.
    const std::size_t first = batch->count;
    const bool keyed = CutAndKeyInParallel(*batch, ended, settings.delimiter, *settings.key, threads);
    while (!keyed && batch->scanned < batch->filled && batch->RoomForRecord()) {
      const char* start = text + batch->scanned;
      const void* hit = std::memchr(start, settings.delimiter, batch->filled - batch->scanned);
      std::size_t length;
      if (hit) {
        length = static_cast<std::size_t>(static_cast<const char*>(hit) - start);
        batch->scanned += length + 1;
      } else if (ended) {
        length = batch->filled - batch->scanned;
        batch->scanned = batch->filled;
      } else {
        break;
      }
      batch->records[batch->count++] = Record{0, nullptr, start, 0, length};
    }
    report.lines += batch->count - first;
    if (!keyed) MakeKeys(*batch, first, batch->count, *settings.key, threads);
    if (ended && batch->scanned == batch->filled) file.reset();

    const std::size_t usage = batch->Usage();
    const bool moreToCome = file || next < names.size();
    if (moreToCome && batch->count > 0 &&
        (batch->count == batch->capacity || usage + (usage - usageBefore) > budget)) {
      ++report.batches;
      auto fresh = std::make_unique<Batch>(capacity, threads, keyChunk);
      fresh->NewTextBlock(blockSize, text + batch->scanned, batch->filled - batch->scanned);
      spill(*batch);
      batch = std::move(fresh);
      mergeStacked();
    }
  }

  ++report.batches;
  if (stack.empty()) {
    WriteBatch(*batch, settings, out);
    return report;
  }
  // The runs left, however many, are merged by MergeFiles, which merges
  // those of the fewest bytes first, and the last batch with them, sorted,
  // from memory.
  SortBatch(*batch, settings);
  std::vector<MergeSource> sources;
  for (StackedRun& s : stack) sources.push_back(MergeSource{s.file->path(), std::move(s.file)});
  stack.clear();
  MergeFiles(std::move(sources), merge, out, Held{batch->records, batch->count});
  return report;
}

}  // namespace vnsort
