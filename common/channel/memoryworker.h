// The shared-memory channel between the main program and the printing
// program. Both programs use this one implementation.
//
// A worker publishes the bytes of its memory stream as a named POSIX
// shared-memory object, copies a named object back into its stream, and keeps
// per object kind a size and a ready flag in the 380-byte configuration
// record, which is itself an object of the channel. The channel knows nothing
// of reports.
//
// Objects are owner-only (mode 0600). The creator removes a stale object of
// the same name before it creates its own, and removes its objects when it
// closes them. A reader checks the object's owner and real size and never
// copies more than the object holds. Every copy runs under an advisory lock
// (flock) on the owner-only file "QorPrintLockMutex" in this user's private
// folder (PrivateRuntimeFolder: $XDG_RUNTIME_DIR or an owner-checked 0700
// folder in the temporary folder), waited for at most 1000 ms; a copy whose
// wait timed out goes ahead unlocked, as the other program may hang while
// holding it. A lock file that cannot be had (no private folder, or not this
// user's own regular file) is never used: the copy goes ahead unlocked, as
// the lock only orders copies of objects named after one process, and
// LockFileRefused says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/memstream.h"
#include "common/packed.h"

namespace vestra {

// Kinds of channel objects. The system uses mmf_CONFIG, mmf_PRINTER_DATA and
// mmf_PROTOCOL; the others keep their names, sizes and flags.
enum class TMMFFileType : uint8_t {
  mmf_NONE = 0,
  mmf_CHROM = 1,
  mmf_METHOD = 2,
  mmf_STATIST = 3,
  mmf_NOISE = 4,
  mmf_RTL = 5,
  mmf_GRAD = 6,
  mmf_PROTOCOL = 7,
  mmf_CONFIG = 8,
  mmf_BITMAP = 9,
  mmf_PRINTINFO = 10,
  mmf_BITMAPGRAD_COMPS = 11,
  mmf_BITMAPGRAD_GROUPS = 12,
  mmf_BITMAP_RTL = 13,
  mmf_PACKET = 14,
  mmf_SHOD = 15,
  mmf_PEAK = 16,
  mmf_GROUPPRINT = 17,
  mmf_CHROM_SINGLE = 18,
  mmf_PRINTER_DATA = 19,
  mmf_SAMPLER_TASK = 20,
};
constexpr int kMmfKinds = 21;  // mmf_NONE .. mmf_SAMPLER_TASK

// Content of the configuration object: 380 bytes, little-endian, every
// 32-bit field on a 4-byte boundary; the filler bytes are part of the format
// and are zero. Sizes are signed 32-bit, flags one byte (0/1).
struct TMemConfig {
  int32_t MethodFileSize;
  int32_t ChromFileSize;
  int32_t BitmapFileSize;
  int32_t NoiseFileSize;
  int32_t StatistFileSize;
  int32_t PrintInfoFileSize;
  int32_t RTLFileSize;
  int32_t GradFileSize;
  uint8_t NoiseReady;
  uint8_t StatistReady;
  uint8_t MethodReady;
  uint8_t ChromReady;
  uint8_t BitmapReady;
  uint8_t RTLReady;
  uint8_t GradReady;
  uint8_t Filler39;
  int32_t GradBitmapsFileSize;
  uint8_t GradBitmapsReady;
  uint8_t Filler45[3];
  int32_t ProtocolSize;    // the report header and its payload
  uint8_t ProtocolReady;   // 1 = request published and not yet taken
  uint8_t Filler53[3];
  int32_t ProtocolType;    // written and read by neither program: 0
  int32_t GradBitmapsFileSize2;
  uint8_t GradBitmapsReady2;
  uint8_t RTLBitmapsReady;
  uint8_t Filler66[2];
  int32_t RTLBitmapsFileSize;
  uint8_t PacketReady;
  uint8_t Filler73[3];
  int32_t PacketFileSize;
  uint8_t ShodReady;
  uint8_t Filler81[3];
  int32_t ShodFileSize;
  uint8_t PeakReady;
  uint8_t Filler89[3];
  int32_t PeakFileSize;
  uint8_t GroupPrintReady;
  uint8_t Filler97[3];
  int32_t GroupPrintFileSize;
  int32_t ChromSingleFileSize;
  uint8_t ChromSingleReady;
  char ChromSingleDiskFileName[259];  // with its alignment filler; zero
  int32_t PrinterDataFileSize;        // 36
  uint8_t PrinterDataReady;           // 1 = printer record published and not yet taken
  uint8_t SamplerTaskReady;
  uint8_t Filler374[2];
  int32_t SamplerTaskFileSize;
};
VESTRA_RECORD_SIZE(TMemConfig, 380);
static_assert(std::is_standard_layout_v<TMemConfig>);
VESTRA_FIELD_AT(TMemConfig, MethodFileSize, 0);
VESTRA_FIELD_AT(TMemConfig, ChromFileSize, 4);
VESTRA_FIELD_AT(TMemConfig, BitmapFileSize, 8);
VESTRA_FIELD_AT(TMemConfig, NoiseFileSize, 12);
VESTRA_FIELD_AT(TMemConfig, StatistFileSize, 16);
VESTRA_FIELD_AT(TMemConfig, PrintInfoFileSize, 20);
VESTRA_FIELD_AT(TMemConfig, RTLFileSize, 24);
VESTRA_FIELD_AT(TMemConfig, GradFileSize, 28);
VESTRA_FIELD_AT(TMemConfig, NoiseReady, 32);
VESTRA_FIELD_AT(TMemConfig, StatistReady, 33);
VESTRA_FIELD_AT(TMemConfig, MethodReady, 34);
VESTRA_FIELD_AT(TMemConfig, ChromReady, 35);
VESTRA_FIELD_AT(TMemConfig, BitmapReady, 36);
VESTRA_FIELD_AT(TMemConfig, RTLReady, 37);
VESTRA_FIELD_AT(TMemConfig, GradReady, 38);
VESTRA_FIELD_AT(TMemConfig, Filler39, 39);
VESTRA_FIELD_AT(TMemConfig, GradBitmapsFileSize, 40);
VESTRA_FIELD_AT(TMemConfig, GradBitmapsReady, 44);
VESTRA_FIELD_AT(TMemConfig, Filler45, 45);
VESTRA_FIELD_AT(TMemConfig, ProtocolSize, 48);
VESTRA_FIELD_AT(TMemConfig, ProtocolReady, 52);
VESTRA_FIELD_AT(TMemConfig, Filler53, 53);
VESTRA_FIELD_AT(TMemConfig, ProtocolType, 56);
VESTRA_FIELD_AT(TMemConfig, GradBitmapsFileSize2, 60);
VESTRA_FIELD_AT(TMemConfig, GradBitmapsReady2, 64);
VESTRA_FIELD_AT(TMemConfig, RTLBitmapsReady, 65);
VESTRA_FIELD_AT(TMemConfig, Filler66, 66);
VESTRA_FIELD_AT(TMemConfig, RTLBitmapsFileSize, 68);
VESTRA_FIELD_AT(TMemConfig, PacketReady, 72);
VESTRA_FIELD_AT(TMemConfig, Filler73, 73);
VESTRA_FIELD_AT(TMemConfig, PacketFileSize, 76);
VESTRA_FIELD_AT(TMemConfig, ShodReady, 80);
VESTRA_FIELD_AT(TMemConfig, Filler81, 81);
VESTRA_FIELD_AT(TMemConfig, ShodFileSize, 84);
VESTRA_FIELD_AT(TMemConfig, PeakReady, 88);
VESTRA_FIELD_AT(TMemConfig, Filler89, 89);
VESTRA_FIELD_AT(TMemConfig, PeakFileSize, 92);
VESTRA_FIELD_AT(TMemConfig, GroupPrintReady, 96);
VESTRA_FIELD_AT(TMemConfig, Filler97, 97);
VESTRA_FIELD_AT(TMemConfig, GroupPrintFileSize, 100);
VESTRA_FIELD_AT(TMemConfig, ChromSingleFileSize, 104);
VESTRA_FIELD_AT(TMemConfig, ChromSingleReady, 108);
VESTRA_FIELD_AT(TMemConfig, ChromSingleDiskFileName, 109);
VESTRA_FIELD_AT(TMemConfig, PrinterDataFileSize, 368);
VESTRA_FIELD_AT(TMemConfig, PrinterDataReady, 372);
VESTRA_FIELD_AT(TMemConfig, SamplerTaskReady, 373);
VESTRA_FIELD_AT(TMemConfig, Filler374, 374);
VESTRA_FIELD_AT(TMemConfig, SamplerTaskFileSize, 376);

// Base name of a kind's object ("CorvanixConfigFile", ...); empty for
// mmf_NONE and values above 20.
const char* MmfBaseName(TMMFFileType kind);

class TMemoryWorker {
 public:
  // Zeroed configuration, empty stream, nothing open, MainHandle 0.
  TMemoryWorker();
  // Closes every kind 1 to 20 (removing the objects this worker created).
  ~TMemoryWorker();
  TMemoryWorker(const TMemoryWorker&) = delete;
  TMemoryWorker& operator=(const TMemoryWorker&) = delete;

  // Empties MemStream; publishers call it before writing a new payload.
  void ClearStream();
  // Publishes a new object of the kind: the 380 bytes of Config for
  // mmf_CONFIG, the whole of MemStream otherwise (then the kind's size and
  // ready flag are set in the local Config). False when nothing was copied.
  bool CreateMappedFile(TMMFFileType kind);
  // Opens the kind's existing object and copies it into Config (mmf_CONFIG)
  // or into MemStream (the size recorded in Config; the kind's ready flag is
  // then cleared in the local Config). False when the object is missing, not
  // the user's own, smaller than the recorded size, or the copy failed.
  bool OpenMappedFile(TMMFFileType kind);
  // Lets the kind's object go (the creator removes it); nothing for mmf_NONE.
  void CloseFile(TMMFFileType kind);
  // Local Config -> shared configuration object / back; nothing while no
  // configuration object is open in this worker.
  void WriteConfig();
  void ReadConfig();
  // True while the kind has an open object in this worker.
  bool IsOpen(TMMFFileType kind) const;
  // True when the last copy went ahead without the lock because the lock
  // file (PrintLockPath) could not be used: there is no private folder, it
  // cannot be opened or created, or it is not a regular file of this user.
  bool LockFileRefused() const { return lockRefused_; }

  // Name of the object of the last operation ("/" + base name + MainHandle).
  std::string CommonFileName;
  // The payload to publish, or the payload just read.
  MemoryStream MemStream;
  // Local copy of the configuration record.
  TMemConfig Config{};
  // Number that ends every object name (the main program's process id);
  // 0 = no suffix.
  uint32_t MainHandle = 0;
  // Appended to every object name after MainHandle: empty normally. When a
  // name this worker is to create is taken by another account's object (it
  // cannot be removed from the shared, sticky /dev/shm), the creator picks
  // "-" and eight random letters or digits (IsObjectNameSuffix), moves the
  // objects it already created to names with that suffix, and the printing
  // program gets the suffix after the handle in its argument.
  std::string NameSuffix;

 private:
  bool LockMap();
  void UnlockMap();
  int* GetCommonHandle(TMMFFileType kind);
  void GetCommonFileName(TMMFFileType kind);
  void SetFileReady(TMMFFileType kind, bool ready);
  int32_t GetOpenStreamSize(TMMFFileType kind) const;
  void SetCreateStreamSize(TMMFFileType kind);
  bool CopyConfig(bool toShared);
  bool MoveToNewSuffix();

  int handles_[kMmfKinds];         // open descriptor per kind, -1 = none
  bool created_[kMmfKinds];        // this worker created the kind's object
  std::string names_[kMmfKinds];   // name under which the kind's object was opened
  int lockFd_ = -1;                // the lock file while LockMap..UnlockMap
  bool lockHeld_ = false;          // the lock was really obtained
  bool lockRefused_ = false;       // the last LockMap could not use the lock file
};

// The main program's start-up step: publishes the configuration object of
// `worker` (whose Config is still all zero). The result is not used by the
// program; it serves tests.
bool CreateConfigMapping(TMemoryWorker& worker);

// Removes what main programs that are gone left in /dev/shm: a main program
// killed, or ended by a signal, before its workers closed leaves its
// configuration object, and in a hand-over its printer list and request.
// Only this account's regular objects whose names are exactly such an
// object's name ("CorvanixConfigFile" and the like, a process id, and
// nothing or a NameSuffix after it) are removed, and only when no process of
// that id exists: an object whose process id is in use is left, whatever
// process has it now. Returns the number of objects removed.
int RemoveObjectsOfEndedPrograms();

// True for a NameSuffix the creator can pick: "-" and eight ASCII lower-case
// letters or digits.
bool IsObjectNameSuffix(std::string_view suffix);

// Path of the lock file: "QorPrintLockMutex" in PrivateRuntimeFolder();
// empty when there is no such folder.
std::string PrintLockPath();

// Longest wait for the lock, in milliseconds.
constexpr int kPrintLockWaitMs = 1000;

}  // namespace vestra
