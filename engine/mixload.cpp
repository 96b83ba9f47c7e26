#include "engine/mixload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/fixedtext.h"
#include "common/regularfile.h"
#include "engine/globals.h"

namespace vestra {

namespace {

// No gas-mixture file comes near this (a header and at most 100 records):
// a larger file is refused before anything of it is read.
constexpr uint64_t kMixFileMaxBytes = uint64_t{1} << 20;

struct MixLoaderState {
  std::vector<uint8_t> buffer;  // the whole file
  bool held = false;            // buffer holds a checked file
  bool tooLarge = false;        // the last open refused a file above kMixFileMaxBytes
  int32_t entry = -1;           // current record, -1 = none
};

MixLoaderState& Loader() {
  static MixLoaderState state;
  return state;
}

void Release() {
  MixLoaderState& s = Loader();
  s.tooLarge = false;
  s.buffer.clear();
  s.buffer.shrink_to_fit();
  s.held = false;
  s.entry = -1;
}

// Reads the whole regular file `utf8Path`; false when it cannot be opened or
// read to its end, or is larger than any gas-mixture file (`tooLarge`).
bool ReadWholeFile(const std::string& utf8Path, std::vector<uint8_t>& out, bool& tooLarge) {
  // Opened without blocking: a FIFO under the mixture's name is refused
  // instead of stalling the run.
  int fd = OpenRegularFile(utf8Path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 0;
  tooLarge = ok && static_cast<uint64_t>(st.st_size) > kMixFileMaxBytes;
  ok = ok && !tooLarge;
  if (ok) {
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t got = ::read(fd, out.data() + done, out.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    ok = done == out.size();
  }
  ::close(fd);
  return ok;
}

// The header, the record count and every record must lie inside the file.
// Sizes are compared in 64-bit arithmetic so that no value of the header can
// wrap around.
bool FitsInFile(const std::vector<uint8_t>& file) {
  if (file.size() < static_cast<std::size_t>(kMixFileHeaderSize)) return false;
  MIX_FILE_HEADER h;
  std::memcpy(&h, file.data(), sizeof h);
  const int32_t count = h.iMixCount;
  if (count < 0 || count > kMixFileMaxRecords) return false;
  if (count == 0) return true;
  const int32_t offset = h.iRecOffset;
  const int32_t size = h.iRecSize;
  if (offset < 0 || size < kMixFileRecordSize) return false;
  const int64_t end = int64_t{offset} + int64_t{count} * int64_t{size};
  return end <= static_cast<int64_t>(file.size());
}

std::size_t RecordOffset(const MixLoaderState& s, int32_t n) {
  MIX_FILE_HEADER h;
  std::memcpy(&h, s.buffer.data(), sizeof h);
  return static_cast<std::size_t>(int64_t{h.iRecOffset} + int64_t{n} * int64_t{h.iRecSize});
}

int32_t HeldCount(const MixLoaderState& s) {
  return LoadAt<int32_t>(s.buffer.data(), offsetof(MIX_FILE_HEADER, iMixCount));
}

}  // namespace

bool LoadMixFile(uint8_t mode, int32_t n) {
  MixLoaderState& s = Loader();
  switch (mode) {
    case kMixOpen: {
      Release();
      bool tooLarge = false;
      if (!ReadWholeFile(MixFileName, s.buffer, tooLarge) || !FitsInFile(s.buffer)) {
        Release();
        s.tooLarge = tooLarge;
        return false;
      }
      s.held = true;
      return true;
    }
    case kMixHeader:
      return true;  // the cursor is always the buffer start
    case kMixEntry:
      if (!s.held || n < 0 || n >= HeldCount(s)) {
        s.entry = -1;
        return false;
      }
      s.entry = n;
      return true;
    case kMixClose:
      Release();
      return true;
    default:
      return true;
  }
}

bool CurrentMixHeader(MIX_FILE_HEADER& out) {
  const MixLoaderState& s = Loader();
  if (!s.held) return false;
  std::memcpy(&out, s.buffer.data(), sizeof out);
  return true;
}

bool CurrentMixRecord(MIX_FILE_RECORD& out) {
  const MixLoaderState& s = Loader();
  if (!s.held || s.entry < 0) return false;
  std::memcpy(&out, s.buffer.data() + RecordOffset(s, s.entry), sizeof out);
  return true;
}

bool MixFileTooLarge() { return Loader().tooLarge; }

bool ReadMixture(const std::string& path, TYPE_DATA_MIX_DLL& mix) {
  MixFileName = path;
  mix.MixCount = 0;
  if (!LoadMixFile(kMixOpen, 0)) {
    const bool tooLarge = Loader().tooLarge;
    LoadMixFile(kMixClose, 0);
    Loader().tooLarge = tooLarge;
    return false;
  }
  LoadMixFile(kMixHeader, 0);
  MIX_FILE_HEADER h;
  CurrentMixHeader(h);
  const int32_t count = h.iMixCount;
  for (int32_t i = 0; i < count; ++i) {
    MIX_FILE_RECORD r;
    LoadMixFile(kMixEntry, i);
    CurrentMixRecord(r);
    SetFieldText(mix.MixName[i], FieldText(r.szName));
    mix.MixConc[i] = r.dConc;
    mix.MixError[i] = r.dError;
  }
  mix.MixCount = count;
  LoadMixFile(kMixClose, 0);
  return true;
}

}  // namespace vestra
