/*
 * Creates, fills, prints and removes a POSIX shared-memory object laid out as SHARED_CHROM_STATE.
 * A table of field descriptors (name, offset, kind, element count, element size) drives all text
 * access: ParseKey turns "name", "name[n]" or "name[n][i]" into a descriptor and a flat element
 * index, and ElementKey turns them back. The field helpers then read or write the value at that
 * offset. Each call maps the existing object through its own BlockView, so CreateSharedBlock must
 * run before filling or dumping.
 */
#include "tools/chromsim/chromblock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <ostream>
#include <span>

#include "common/chromsharedstate.h"
#include "tools/chromsim/chromfields.h"

namespace vestra::chromsim {

namespace {

// Scalar member: one element whose size is the whole member.
#define BLOCK_FIELD(name, kind) \
  FieldInfo { #name, offsetof(SHARED_CHROM_STATE, name), kind, 1, sizeof(SHARED_CHROM_STATE::name) }
// Array member: the element size is the member size divided by n, so for a text array it is the
// length of one string buffer.
#define BLOCK_ARRAY(name, kind, n) \
  FieldInfo { #name, offsetof(SHARED_CHROM_STATE, name), kind, n, sizeof(SHARED_CHROM_STATE::name) / (n) }

constexpr int kN = kSharedInstruments;
// Run-slot arrays hold one element per instrument per slot, flattened instrument-major.
constexpr int kSlots = kN * kSharedRunSlots;

// The order of this table is the order DumpSharedBlock prints in.
const FieldInfo kBlockFields[] = {
    BLOCK_FIELD(iCurChrom, FieldKind::I32),
    BLOCK_ARRAY(bRunDone, FieldKind::U8, kN),
    BLOCK_ARRAY(iRunState, FieldKind::I32, kN),
    BLOCK_ARRAY(szRunMessage, FieldKind::Text, kN),
    BLOCK_ARRAY(szLastChrom, FieldKind::Text, kN),
    BLOCK_ARRAY(bLastChromUsed, FieldKind::U8, kN),
    BLOCK_ARRAY(bRunBusy, FieldKind::U8, kN),
    BLOCK_ARRAY(bNameChanged, FieldKind::U8, kSlots),
    BLOCK_ARRAY(szRunChrom, FieldKind::Text, kSlots),
    BLOCK_ARRAY(szRunResult, FieldKind::Text, kSlots),
    BLOCK_ARRAY(bLastAnalysisSet, FieldKind::U8, kN),
    BLOCK_ARRAY(dtLastAnalysis, FieldKind::DateTime, kN),
    BLOCK_ARRAY(bCalcChromSet, FieldKind::U8, kN),
    BLOCK_ARRAY(szCalcChrom, FieldKind::Text, kN),
    BLOCK_ARRAY(szGradChrom3, FieldKind::Text, kN),
    BLOCK_ARRAY(szGradChrom2, FieldKind::Text, kN),
    BLOCK_ARRAY(szGradChrom1, FieldKind::Text, kN),
    BLOCK_ARRAY(szGradMix, FieldKind::Text, kN),
    BLOCK_ARRAY(iCalcFlags, FieldKind::I32, kN),
    BLOCK_ARRAY(iGradFlags, FieldKind::I32, kN),
    BLOCK_FIELD(bContractHour, FieldKind::U8),
    BLOCK_ARRAY(bArchHour, FieldKind::U8, kN),
    BLOCK_ARRAY(dtArchWork, FieldKind::DateTime, kN),
    BLOCK_ARRAY(dtArchDay, FieldKind::DateTime, kN),
    BLOCK_ARRAY(bWaterSet, FieldKind::U8, kN),
    BLOCK_ARRAY(dWater20, FieldKind::F64, kN),
    BLOCK_ARRAY(dWater0, FieldKind::F64, kN),
};

#undef BLOCK_FIELD
#undef BLOCK_ARRAY

// Fields indexed by instrument and run slot ("name[n][i]").
bool IsSlotField(const FieldInfo& f) { return f.count == kSlots; }

// Splits a flat slot index back into instrument and slot; for example, with kSharedRunSlots = 6,
// index 13 prints as "[2][1]".
std::string ElementKey(const FieldInfo& f, int index) {
  if (f.count == 1) return f.name;
  if (IsSlotField(f))
    return std::string(f.name) + "[" + std::to_string(index / kSharedRunSlots) + "][" +
           std::to_string(index % kSharedRunSlots) + "]";
  return std::string(f.name) + "[" + std::to_string(index) + "]";
}

// "name", "name[n]" or "name[n][i]" -> field and flat element index.
const FieldInfo* ParseKey(std::string_view key, int& index, std::string& error) {
  // A second index is cut off before SplitFieldKey sees the key: for "a[2][1]" the split is at 3,
  // second becomes "1" (the closing ']' dropped) and key becomes "a[2]".
  key = Trim(key);
  std::string_view second;
  const std::size_t split = key.find("][");
  if (split != std::string_view::npos) {
    second = key.substr(split + 2, key.size() - split - 3);
    key = key.substr(0, split + 1);
  }
  std::string name;
  if (!SplitFieldKey(key, name, index)) {
    error = "неверное имя поля: " + std::string(key);
    return nullptr;
  }
  const FieldInfo* f = FindField(kBlockFields, name);
  if (f == nullptr) {
    error = "нет такого поля: " + name;
    return nullptr;
  }
  // Slot fields need both indexes, each within its range, and combine them as instrument *
  // kSharedRunSlots + slot, the reverse of ElementKey; every other field rejects a second index.
  if (IsSlotField(*f)) {
    long long slot = -1;
    if (split == std::string_view::npos || !ParseInteger(second, slot) || slot < 0 ||
        slot >= kSharedRunSlots || index < 0 || index >= kN) {
      error = std::string("поле ") + f->name + ": нужно [0..7][0..5]";
      return nullptr;
    }
    index = index * kSharedRunSlots + static_cast<int>(slot);
  } else if (split != std::string_view::npos) {
    error = std::string("поле ") + f->name + ": лишний индекс";
    return nullptr;
  }
  return f;
}

// A read-write view of the existing block.
class BlockView {
 public:
  // Opens the object without O_CREAT, so a missing block is an error. On any failure data_ stays
  // null and error is set.
  explicit BlockView(std::string& error) {
    int fd = ::shm_open(kChromSharedStateName, O_RDWR, 0);
    if (fd < 0) {
      error = std::string("нет блока состояния ") + kChromSharedStateName;
      return;
    }
    struct stat st {};
    // A larger object is mapped whole, while a smaller one is refused so that every table offset
    // lies inside the mapping; the descriptor can be closed because the mapping outlives it.
    if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(SHARED_CHROM_STATE))) {
      size_ = static_cast<std::size_t>(st.st_size);
      void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) data_ = static_cast<unsigned char*>(p);
    }
    ::close(fd);
    if (data_ == nullptr) error = "блок состояния меньше своей разметки или не отображается";
  }
  ~BlockView() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  // Not copyable, so each mapping is unmapped exactly once.
  BlockView(const BlockView&) = delete;
  BlockView& operator=(const BlockView&) = delete;
  unsigned char* data() const { return data_; }

 private:
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

// Any stale object is unlinked first, so the O_EXCL open fails only for real errors. fchmod sets
// 0600 regardless of the umask, and ftruncate leaves the new bytes zero.
bool CreateSharedBlock(std::size_t size, std::string& error) {
  if (size < sizeof(SHARED_CHROM_STATE)) size = sizeof(SHARED_CHROM_STATE);
  ::shm_unlink(kChromSharedStateName);
  int fd = ::shm_open(kChromSharedStateName, O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    error = std::string("не создан блок состояния: ") + std::strerror(errno);
    return false;
  }
  const bool sized = ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  // A block that could not be sized is unlinked again rather than left half made.
  if (!sized) {
    ::shm_unlink(kChromSharedStateName);
    error = "не задан размер блока состояния";
    return false;
  }
  BlockView view(error);
  if (view.data() == nullptr) return false;
  // bArchHour is a U8 array of kN one-byte elements, so kN bytes of 255 cover it exactly.
  std::memset(view.data() + offsetof(SHARED_CHROM_STATE, bArchHour), 255, kN);
  return true;
}

// Reads the whole file as bytes and hands it to FillSharedBlockText.
bool FillSharedBlock(const std::string& descriptionPath, std::string& error) {
  std::ifstream in(descriptionPath, std::ios::binary);
  if (!in) {
    error = "нет файла описания: " + descriptionPath;
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FillSharedBlockText(text, error);
}

// Processes lines in order and stops at the first bad one, reporting its number; lines before it
// stay written, since there is no rollback. Blank lines and "#" lines still count toward the
// numbering.
bool FillSharedBlockText(const std::string& description, std::string& error) {
  BlockView view(error);
  if (view.data() == nullptr) return false;
  std::istringstream in(description);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == '#') continue;
    const std::size_t eq = t.find('=');
    int index = -1;
    // Without '=', f stays null and the fixed error is used; otherwise ParseKey's error is kept.
    // The null check short-circuits, so substr(eq + 1) is never evaluated when eq is npos.
    const FieldInfo* f = eq == std::string_view::npos ? nullptr : ParseKey(t.substr(0, eq), index, error);
    if (eq == std::string_view::npos) error = "нужно имя=значение";
    if (f == nullptr || !SetFieldValue(view.data(), *f, index, t.substr(eq + 1), error)) {
      error = "строка " + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

// Prints each element of each field, with keys in the same "name", "name[n]" or "name[n][i]" form
// that ParseKey reads.
bool DumpSharedBlock(std::ostream& out, std::string& error) {
  BlockView view(error);
  if (view.data() == nullptr) return false;
  for (const FieldInfo& f : kBlockFields)
    for (int i = 0; i < f.count; ++i)
      out << ElementKey(f, i) << '=' << FieldValueText(view.data(), f, i) << '\n';
  return true;
}

bool RemoveSharedBlock(std::string& error) {
  // A block that is already gone counts as removed.
  if (::shm_unlink(kChromSharedStateName) == 0 || errno == ENOENT) return true;
  error = std::string("не удален блок состояния: ") + std::strerror(errno);
  return false;
}

}  // namespace vestra::chromsim
