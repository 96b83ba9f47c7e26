#include "common/settingsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "common/atomicfile.h"
#include "common/newfilemode.h"
#include "common/datetime.h"
#include "common/regularfile.h"

namespace vestra {

namespace {

constexpr uint8_t kDefaultFireCalc = 3;
constexpr uint8_t kDefaultMesur = 2;
constexpr uint8_t kDefaultContractHour = 10;
constexpr uint8_t kPasportTypes = 6;
constexpr uint8_t kPageCount = 6;
// Longest keeping periods the settings dialog accepts, in days.
constexpr int32_t kMaxJournalKeep = 1000;
constexpr int32_t kMaxArchKeep = 300;
// Longest number the dialog's five-digit day fields can store: the archive's
// limit of 300 days holds only while the automatic archive is on.
constexpr int32_t kMaxFiveDigits = 99999;
constexpr int32_t kDefaultKeep = 60;

void SetChromDefaults(SYSSTATE_CHROM& c) {
  c.DigitCalc = c.DigitGrad = c.DigitAccuracy = c.DigitControl = 1;
  c.NumDigitCalc = c.NumDigitGrad = c.NumDigitAccuracy = c.NumDigitControl = 4;
  c.FireCalc = kDefaultFireCalc;
  c.Mesur = kDefaultMesur;
  c.CompZUV = 1;
  c.CompGOST31369 = 1;
  c.PasportPressure = 2.0;
  c.PasportLabTemp = 21.2;
  c.PasportVolumeH2S = 0.2;
  c.PasportAtmPressure = 101.0;
  c.LabQuality = 10.0;
}

void SetCurrentHeader(SYSSTATE_ALL& rec) {
  rec.Marker = kSettingsMarker;
  rec.ChromBlockSize = kChromBlockSize;
  rec.GeneralBlockSize = kGeneralBlockSize;
}

// Sets the packed field `field` to `fallback` when `bad` holds for its value
// (the field is copied, never bound by reference) and notes it in `clamped`
// and, when asked, in `resets` under `name` and `instrument`.
#define VESTRA_RESET_IF(field, name, instrument, bad, fallback)                        \
  do {                                                                                  \
    const auto value_ = (field);                                                        \
    if (bad(value_)) {                                                                  \
      (field) = (fallback);                                                             \
      clamped = true;                                                                   \
      if (resets != nullptr)                                                            \
        resets->push_back({name, instrument, static_cast<long long>(value_),            \
                           static_cast<long long>(fallback)});                          \
    }                                                                                   \
  } while (false)

bool OutOfRange(int32_t v, int32_t max) { return v < 0 || v > max; }

// Reads up to `size` bytes at `offset`; returns how many were read.
std::size_t ReadAt(int fd, void* out, std::size_t size, int64_t offset) {
  std::size_t done = 0;
  auto* p = static_cast<char*>(out);
  while (done < size) {
    ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Copies one recorded block into the start of its slot: at most the slot's
// size, the rest of a longer block skipped, a missing end left at defaults.
// False when defaults had to stand in for the file's content: a recorded
// size of 0 or below or above the slot, or a block cut by the file's end.
bool ReadBlock(int fd, unsigned char* slot, int32_t slotSize, int32_t recorded, int64_t offset) {
  if (recorded <= 0) return false;
  const auto wanted = static_cast<std::size_t>(std::min(recorded, slotSize));
  return ReadAt(fd, slot, wanted, offset) == wanted && recorded <= slotSize;
}

// False when any block of the file was damaged (see ReadBlock).
bool ReadCurrentLayout(int fd, SYSSTATE_ALL& rec, int32_t chromSize, int32_t generalSize) {
  auto* base = reinterpret_cast<unsigned char*>(&rec);
  const int64_t step = std::max<int32_t>(chromSize, 0);
  bool whole = true;
  for (int i = 0; i < kInstrumentSlots; ++i) {
    whole &= ReadBlock(fd, base + offsetof(SYSSTATE_ALL, Chrom) + i * sizeof(SYSSTATE_CHROM), kChromBlockSize,
                       chromSize, kSettingsHeaderSize + i * step);
  }
  // A negative instrument size leaves the general block's place unknown.
  if (chromSize < 0) return false;
  whole &= ReadBlock(fd, base + offsetof(SYSSTATE_ALL, General), kGeneralBlockSize, generalSize,
                     kSettingsHeaderSize + kInstrumentSlots * step);
  return whole;
}

// Opens an existing settings file, for writing when allowed. -1 when it is
// missing (errno ENOENT) or cannot be opened at all.
int OpenExisting(const std::string& path, bool& readOnly, int& error) {
  readOnly = false;
  error = 0;
  int fd = OpenRegularFile(path, O_RDWR, &error);
  if (fd < 0 && error != ENOENT && error != EINVAL) {
    fd = OpenRegularFile(path, O_RDONLY, &error);
    readOnly = fd >= 0;
  }
  // Something that is not a regular file is there: not missing, not read
  // (EINVAL).
  return fd;
}

}  // namespace

void SetSettingsDefaults(SYSSTATE_ALL& rec) {
  for (auto& c : rec.Chrom) SetChromDefaults(c);
  SYSSTATE_GENERAL& g = rec.General;
  g.JournalKeep = 60;
  g.ArchKeep = 60;
  g.ContractHour = kDefaultContractHour;
  const double today = std::floor(Now());
  g.ArchPeriodBeg = today + 10.0 / 24.0;
  g.ArchPeriodEnd = today + 10.0 / 24.0;
  g.ArchCleanDate = today;
  g.ArchAuto = 1;
}

bool ClampSettings(SYSSTATE_ALL& rec, std::vector<SettingsValueReset>* resets) {
  bool clamped = false;
  const auto badCount = [](int32_t v) { return OutOfRange(v, kSavedSelections); };
  for (int i = 0; i < kInstrumentSlots; ++i) {
    SYSSTATE_CHROM& c = rec.Chrom[i];
    VESTRA_RESET_IF(c.FireCalc, "FireCalc", i, [](uint8_t v) { return v > 3; }, kDefaultFireCalc);
    VESTRA_RESET_IF(c.Mesur, "Mesur", i, [](uint8_t v) { return v > 2; }, kDefaultMesur);
    VESTRA_RESET_IF(c.ActivePage, "ActivePage", i, [](uint8_t v) { return v >= kPageCount; }, 0);
    VESTRA_RESET_IF(c.TypePasport, "TypePasport", i, [](uint8_t v) { return v >= kPasportTypes; }, 0);
    VESTRA_RESET_IF(c.SelCountCalc, "SelCountCalc", i, badCount, 0);
    VESTRA_RESET_IF(c.SelCountGrad, "SelCountGrad", i, badCount, 0);
    VESTRA_RESET_IF(c.SelCountAccuracy, "SelCountAccuracy", i, badCount, 0);
    VESTRA_RESET_IF(c.SelCountControl, "SelCountControl", i, badCount, 0);
    VESTRA_RESET_IF(c.SelCountStabGrad, "SelCountStabGrad", i, badCount, 0);
  }
  SYSSTATE_GENERAL& g = rec.General;
  VESTRA_RESET_IF(g.TypeCalc, "TypeCalc", -1, [](uint8_t v) { return v > 9; }, 0);
  VESTRA_RESET_IF(g.ContractHour, "ContractHour", -1, [](uint8_t v) { return v > 23; }, kDefaultContractHour);
  VESTRA_RESET_IF(g.JournalKeep, "JournalKeep", -1, [](int32_t v) { return OutOfRange(v, kMaxJournalKeep); },
                  kDefaultKeep);
  const int32_t archKeepMax = g.ArchAuto != 0 ? kMaxArchKeep : kMaxFiveDigits;
  VESTRA_RESET_IF(g.ArchKeep, "ArchKeep", -1, [archKeepMax](int32_t v) { return OutOfRange(v, archKeepMax); },
                  kDefaultKeep);
  return clamped;
}
#undef VESTRA_RESET_IF

SettingsLoadResult LoadSettingsFile(SYSSTATE_ALL& rec, const std::string& path, SettingsRewrite rewrite) {
  SettingsLoadResult result;
  SetSettingsDefaults(rec);
  bool readOnly = false;
  int error = 0;
  int fd = OpenExisting(path, readOnly, error);
  if (fd < 0) {
    // A name that leads to no file is missing only when nothing is there: a
    // symbolic link to nowhere is the laboratory's own, not to be replaced.
    struct stat there {};
    const bool named = (error == ENOENT || error == ENOTDIR) && ::lstat(path.c_str(), &there) == 0;
    const bool missing = error == ENOENT && !named;
    result.danglingLink = named && S_ISLNK(there.st_mode);
    SetCurrentHeader(rec);
    if (missing && rewrite != SettingsRewrite::ReadOnly)
      result.created = ReplaceFileAtomically(path, &rec, sizeof rec, NewFileMode(path));
    result.unreadable = !missing;
    result.error = error;
    return result;
  }
  result.readOnly = readOnly;
  struct stat st {};
  ::fstat(fd, &st);
  result.size = static_cast<long long>(st.st_size);
  int32_t header[3] = {0, 0, 0};
  const bool headerRead = ReadAt(fd, header, sizeof header, 0) == sizeof header;
  const bool current = st.st_size >= static_cast<off_t>(sizeof(SYSSTATE_ALL)) ||
                       header[0] == kSettingsMarker;
  if (current) result.cut = result.damaged = !headerRead || !ReadCurrentLayout(fd, rec, header[1], header[2]);
  ::close(fd);
  SetCurrentHeader(rec);
  if (!current) {
    result.reset = true;
    if (!readOnly && rewrite == SettingsRewrite::Allowed)
      result.created = ReplaceFileAtomically(path, &rec, sizeof rec, st.st_mode & 07777);
  }
  result.damaged |= ClampSettings(rec, &result.resets);
  return result;
}

bool SaveSettingsFile(const SYSSTATE_ALL& rec, const std::string& path) {
  int fd = OpenRegularFile(path, O_RDWR);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  std::vector<unsigned char> image(sizeof rec);
  std::memcpy(image.data(), &rec, sizeof rec);
  if (st.st_size > static_cast<off_t>(sizeof rec)) {
    const auto tail = static_cast<std::size_t>(st.st_size) - sizeof rec;
    image.resize(sizeof rec + tail);
    if (ReadAt(fd, image.data() + sizeof rec, tail, sizeof rec) != tail) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return ReplaceFileAtomically(path, image.data(), image.size(), st.st_mode & 07777);
}

}  // namespace vestra
