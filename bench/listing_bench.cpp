// Listing a folder of 10,000 chromatograms into a tab against merely reading
// the same header bytes of the same files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/core/listing.h"
#include "tools/chromsim/chromdesc.h"

namespace {

namespace cs = vestra::chromsim;

// The listing benchmark reports an error unless ListChromFolder returns exactly this many items,
// so every file written must be listed.
constexpr int kFiles = 10000;
// Each file is cut to this many bytes, and the floor benchmark reads the same count from each
// file.
constexpr std::size_t kHeaderBytes = 12188;

// A folder of chromatograms cut to their header (all that a listing reads).
class ListingFolder {
 public:
  // mkdtemp fills the pattern in place; if it fails, a fixed folder is used. One chromatogram
  // image is built from the demo description, cut to its header, and written 10,000 times as
  // Анализ_100000.chr to Анализ_109999.chr; the 100000 offset gives every name six digits.
  ListingFolder() {
    char pattern[] = "/tmp/vestra-listing-XXXXXX";
    root_ = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp/vestra-listing";
    std::string text, error;
    cs::ReadWholeFile(std::string(VESTRA_SOURCE_DIR) + "/demo/sequence/analysis-1.txt", text);
    cs::ChromDescription d;
    cs::ParseChromDescription(text, d, error);
    std::vector<uint8_t> bytes = cs::BuildChromImage(d).bytes;
    bytes.resize(kHeaderBytes);
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = root_ + "/Анализ_" + std::to_string(100000 + i) + ".chr";
      cs::WriteWholeFile(path, bytes.data(), bytes.size());
      paths_.push_back(path);
    }
  }
  ~ListingFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& Root() const { return root_; }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  std::string root_;
  std::vector<std::string> paths_;
};

ListingFolder& Folder() {
  // A function-local static is built on the first call. Both benchmarks share one folder, and the
  // 10,000 writes stay outside their timed loops.
  static ListingFolder folder;
  return folder;
}

void BM_ListChromFolder10000(benchmark::State& state) {
  ListingFolder& folder = Folder();
  // Ten entries: the first two are 0 and 1, the rest are zero.
  const int32_t saved[10] = {0, 1};
  for (auto _ : state) {
    vestra::ChromListing l = vestra::ListChromFolder(folder.Root(), 0, 3, 2, saved);
    if (l.items.size() != kFiles) state.SkipWithError("not every file was listed");
    benchmark::DoNotOptimize(l);
  }
}
BENCHMARK(BM_ListChromFolder10000)->Unit(benchmark::kMillisecond);

// The floor: open, read the header bytes and close each of the same files.
void BM_ReadHeaderBytes10000(benchmark::State& state) {
  ListingFolder& folder = Folder();
  std::vector<char> buffer(kHeaderBytes);
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& path : folder.Paths()) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      // Files that fail to open are skipped. A failed or empty pread adds zero, and the total goes
      // to DoNotOptimize so the reads are not dropped.
      if (fd < 0) continue;
      const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
      total += n > 0 ? static_cast<std::size_t>(n) : 0;
      ::close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadHeaderBytes10000)->Unit(benchmark::kMillisecond);

}  // namespace
