#include "vnsort/merge.h"

#include <algorithm>
#include <cstring>

#include "vnsort/input.h"

namespace vnsort {
namespace {

// One file being merged: its reader, its current line and that line's key.
struct Head {
  std::unique_ptr<InputFile> file;
  std::unique_ptr<LineReader> reader;
  std::vector<std::uint8_t> key;
  Record record{};

  // Returns true with record set to the next line and its key; false at
  // the end of the file.
  bool Advance(const LineKey& lineKey) {
    const char* line;
    std::size_t length;
    if (!reader->Next(line, length)) return false;
    const std::size_t bound = lineKey.Bound(length);
    if (key.size() < bound) key.resize(std::max(bound, 2 * key.size()));
    const std::size_t size = lineKey.Make(line, length, key.data());
    record = Record{KeyPrefix(key.data(), size), key.data(), line, size, length};
    return true;
  }
};

// Merges the open files of heads (the first fanIn of the sources) into out.
void MergeOpen(std::vector<Head>& heads, const MergeSettings& settings, Writer& out) {
  const LineKey& lineKey = *settings.key;
  std::vector<unsigned> heap;
  for (unsigned i = 0; i < heads.size(); ++i)
    if (heads[i].Advance(lineKey)) heap.push_back(i);
  // A comes before b: by the order, then by file.
  const auto before = [&](unsigned a, unsigned b) {
    const int c = settings.order.Compare(heads[a].record, heads[b].record);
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
    Head& head = heads[heap[0]];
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
    if (!head.Advance(lineKey)) {
      heap[0] = heap.back();
      heap.pop_back();
    }
    if (!heap.empty()) siftDown(0);
  }
}

// Merges sources[first..first+count) into out; the runs among them go.
void MergeGroup(std::vector<MergeSource>& sources, std::size_t first, std::size_t count,
                const MergeSettings& settings, Writer& out) {
  std::vector<Head> heads(count);
  for (std::size_t i = 0; i < count; ++i) {
    heads[i].file = std::make_unique<InputFile>(sources[first + i].path);
    heads[i].reader = std::make_unique<LineReader>(*heads[i].file, settings.delimiter, settings.chunk);
  }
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

}  // namespace

std::unique_ptr<TempFile> MergeIntoRun(std::vector<MergeSource> sources, const MergeSettings& settings,
                                       const std::string& dir) {
  return MergeGroupIntoRun(sources, 0, sources.size(), settings, dir);
}

void MergeFiles(std::vector<MergeSource> sources, const MergeSettings& settings, Writer& out) {
  const std::size_t fanIn = std::max(settings.fanIn, 2u);
  std::size_t turn = 0;
  while (sources.size() > fanIn) {
    // Merging k files takes k - 1 from their number: the first ones, as
    // many as bring it down to fanIn, at most fanIn at a time.
    const std::size_t count = std::min(fanIn, sources.size() - fanIn + 1);
    const std::string& dir = settings.tempDirs[turn++ % settings.tempDirs.size()];
    auto run = MergeGroupIntoRun(sources, 0, count, settings, dir);
    MergeSource merged;
    merged.path = run->path();
    merged.run = std::move(run);
    sources.erase(sources.begin(), sources.begin() + static_cast<std::ptrdiff_t>(count));
    sources.insert(sources.begin(), std::move(merged));
  }
  MergeGroup(sources, 0, sources.size(), settings, out);
}

}  // namespace vnsort
