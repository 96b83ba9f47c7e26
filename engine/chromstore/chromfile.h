// The in-memory image of the one open chromatogram and the operations on it:
// ReadChromFile loads a file, SeekChromResult positions the current
// calibration head, body and point inside its result section,
// WriteChromFile writes the header and the trailing sections back (the
// engine stores its protocols there) and FreeChromFile closes it.
//
// Every size, count and offset taken from the file is checked, in 64-bit
// arithmetic, before it is used: a file whose sections do not fit is refused,
// and no accessor reads outside the loaded buffers.
//
// Other programs (the data system, other automatic runs) may read and write
// the same file at the same time. Every read loads the file under a shared
// lock and every write-back happens under an exclusive lock (flock, which
// belongs to the open file and survives the closing of other descriptors),
// built from the file as it is under that lock: only the fields that a
// write-back owns change (protocol, result flags, parallel names, extra
// component values). A read holds its lock for the one read; the writes of
// one operation (a pair's protocols) hold the locks of all its files
// together, taken in the order of their device and inode numbers, so two
// programs can never wait for each other; every wait has a bound
// (engine/chromstore/chromlock.h): a file that another program holds past it is one
// that cannot be read or written now. A file system that offers no locks
// does not stop a read or a write.
//
// A write-back rewrites the file in place (the data system keeps it open).
// Every write into a chromatogram is one transaction (engine/chromstore/chromwrite.h):
// the old header and the old tail of each of its files first go into an
// undo record next to the file (engine/chromstore/chromundo.h), then the new images are
// written and synced, then one commit mark makes them the files' and the
// records are removed. A kill, a power cut, a full disk or a file-size limit
// at any step leaves either every old or every new image, at the latest once
// the next open has played back or dropped the records.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/chromstore/chromlock.h"
#include "engine/chromstore/chromrecords.h"
#include "engine/chromstore/chromundo.h"
#include "engine/chromstore/undoplayback.h"

namespace vestra {

// How long a read waits for another program's lock on a chromatogram: an
// operation's read waits up to the bound (ChromLockWaitMs); a look that
// only shows the file (the window's lists and selection) tries once and
// never waits.
enum class ChromWait { Bounded, OneTry };

// The hook of a program whose thread must stay alive while a chromatogram's
// lock is waited for (the window): it is called only when the file is held
// at the first try, with the file's path (UTF-8) and the wait itself (which
// blocks for at most the bound), runs the wait and returns its outcome.
// Without a hook the wait blocks the calling thread.
using ChromLockWaitHook = std::function<LockTake(const std::string& path, const std::function<LockTake()>& wait)>;
void SetChromLockWaitHook(ChromLockWaitHook hook);

// Byte offsets of the sections of a chromatogram file, as the header gives them.
struct ChromSections {
  uint64_t headerSize = 0;     // iHeaderSize
  uint64_t signalSize = 0;     // iPoints x bChannels x 4
  uint64_t resultSize = 0;
  uint64_t protocolSize = 0;
  uint64_t detectorRecords = 0;  // D
  uint64_t detectorSize = 0;
  uint64_t compSize = 0;
  uint64_t groupSize = 0;
  uint64_t extraSize = 0;
  uint64_t lastSize = 0;
  uint64_t ResultOffset() const { return headerSize + signalSize; }
  uint64_t ProtocolOffset() const { return ResultOffset() + resultSize; }
  uint64_t TablesOffset() const { return ProtocolOffset() + protocolSize; }
  uint64_t TablesSize() const { return detectorSize + compSize + groupSize + extraSize + lastSize; }
  uint64_t EndOffset() const { return TablesOffset() + TablesSize(); }
};

// Why a read or a write-back of a chromatogram could not use the file:
// another program held its lock past the wait's bound, or its undo record
// stays (Kept: no write-back begins; Held: the file is neither read nor
// written).
struct ChromHold {
  bool busy = false;
  // With busy: how long the file was waited for (never negative); for a
  // file given up at once because the run had already found it held
  // (`heldEarlier`), that earlier wait (ChromBusyText says so).
  int waitedMs = 0;
  bool heldEarlier = false;
  UndoOutcome record;
  // Whether another program's lock past the bound or an undo record that
  // stays kept the file from use, whatever it holds: a cause the messages
  // name (a record whose old image could not be put back too, with the call
  // that failed: its file is unreadable until the next open puts it back).
  bool Held() const;
  // The cause as the messages say it after the file's name and ": "
  // (Windows-1251), or empty when there is none to say.
  std::string Text() const;
};
// ": " and the hold's text, or empty: what a failure message about the
// file ends with.
std::string ChromHoldSuffix(const ChromHold& hold);

// What one write into a chromatogram did: the one value its callers act on.
struct ChromWriteOutcome {
  enum class Kind {
    Written,     // the new image is the file's
    Unchanged,   // the change asked for nothing: the file is left as it is
    Unreadable,  // the file could not be opened or read: nothing written
    Held,        // another program's lock or an undo record kept it (`hold`)
    Overtaken,   // another process played back this write-back's undo record
                 // while it was stopped: the file is as that process left it
    Changed,     // the file under the name is not the one this run read there
                 // (replaced, moved away, no regular file now), or another
                 // run or program wrote it since (or is writing it now), or
                 // it cannot be read now: nothing written
    NotRead,     // the run has no reading of a file under the name, or read
                 // its header alone (it could not read it whole): nothing
                 // written
    Failed,      // the write itself failed (`cause`, when one is known)
    Foreign,     // the operation's writes were undone, and this file, which
                 // another program wrote while its new image was in, keeps
                 // that program's bytes: nothing of it was put back
  };
  Kind kind = Kind::Unreadable;
  ChromHold hold;     // Held: which
  std::string cause;  // Failed: why (Windows-1251), or empty
  // Overtaken: found only once the file held this write-back's image, as
  // written (a file system without locks: the record played back before
  // the write, or in the gap between its last look and its write): the file
  // holds this run's result.
  bool imageWritten = false;
  // Written: what the write left behind once committed (an undo record that
  // could not be removed: never played back), as said after the file's name
  // and ": " (Windows-1251), or empty.
  std::string leftBehind;

  bool Written() const { return kind == Kind::Written; }
  // The cause as the messages say it after the file's name and ": "
  // (Windows-1251), or empty when there is none to say.
  std::string Text() const;
};
// ": " and the outcome's text, or empty.
std::string ChromWriteSuffix(const ChromWriteOutcome& outcome);

// What a read of a chromatogram found: its size and the checksums of its
// header (as kept, the rest zero), its result section and the sections
// behind it; a read of the header alone (`whole` false) knows the header's.
struct ChromReading {
  bool whole = true;
  uint64_t size = 0;
  uint32_t header = 0, result = 0, tail = 0;
  bool operator==(const ChromReading&) const = default;
};

// The chromatograms one run reads and writes. While a ChromReadRun lives,
// the first complete read under each name is what the run read there: the
// file the name led to (device and inode) and its size and the checksums
// of its header, result section and the sections behind it. A write goes
// only into a file the run read: under the file's exclusive lock and right
// before it writes, the name must still lead to that same file, holding
// what the run read; a file replaced under the name, moved away, emptied or
// unreadable is Changed, and a name the run has no reading of gets nothing
// (NotRead). After each of the run's own writes, what it wrote is what it
// read. Runs nest (the inner one joins the outer); once the outermost ends,
// nothing is kept. Without one, writes check nothing of an earlier read.
//
// A search that reads only a header (the stored parallels, the folder's
// candidates) notes it by NoteChromHeaderRead: until the run reads the whole
// file, the header is what it read of it, and a whole read that finds
// another file or another header does not replace it.
class ChromReadRun {
 public:
  ChromReadRun();
  ~ChromReadRun();
  ChromReadRun(const ChromReadRun&) = delete;
  ChromReadRun& operator=(const ChromReadRun&) = delete;
};

// The one name under which a ChromReadRun keeps what it read of a file:
// `path` made absolute (from the current folder) and lexically normal, so
// that the name a file was read under and the name it is written under
// never differ by their spelling ("dir/./a.chr", "dir//a.chr", a relative
// name) alone.
std::string ChromRunKey(const std::string& path);

// Whether the current ChromReadRun has a reading of a file under `path`;
// true when no run is under way (nothing of an earlier read is checked).
bool ChromReadInRun(const std::string& path);

// Computes the sections of a header whose record sizes 0 have already been
// replaced (iExtraRecSize 128, iLastRecSize 66). False when a size or count is
// negative where it is used, or a product overflows.
bool ComputeChromSections(const INFORM_CHROM& h, ChromSections& out);

// What a caller of the header reader accepts: `first` holds the file's first
// bytes (the rest zero), `fileSize` the file's size; the answer is the count
// of header bytes to read next (at most 12188 are kept, the rest stays zero),
// or nothing when the file is refused.
using ChromHeaderRule = std::function<std::optional<uint64_t>(const INFORM_CHROM& first, uint64_t fileSize)>;

// The one reader of a chromatogram's header, for the engine and for the
// related-chromatogram search alike: checks that `fd` is a regular file,
// reads `firstBytes` bytes, lets `rule` judge them, then reads the header.
// The caller holds whatever lock it needs. False on a short read or refusal.
bool ReadChromHeaderAt(int fd, INFORM_CHROM& h, uint64_t firstBytes, const ChromHeaderRule& rule,
                       uint64_t* fileSize = nullptr);

// The same for a file by name (UTF-8), opened for reading under a shared lock.
// `held` (when given) says why a file could not be read when another program
// held it for the whole wait or an undo record keeps it unread; `id` (when
// given) receives the device and inode of the file read.
bool ReadChromHeaderFile(const std::string& path, INFORM_CHROM& h, uint64_t firstBytes,
                         const ChromHeaderRule& rule, ChromHold* held = nullptr,
                         std::pair<dev_t, ino_t>* id = nullptr);

// Notes, during a ChromReadRun, the header `h` (as the header readers keep
// it) of the file `id` (device, inode) that the run read under the name
// `path`.
void NoteChromHeaderRead(const std::string& path, std::pair<dev_t, ino_t> id, const INFORM_CHROM& h);

// What one listing of a folder tells a search that reads the headers of
// many of its files: the names of the undo records in it (".vestra-undo-*")
// and the time just before it was listed. The folder stays open for the
// whole search (-1 when it could not be opened), so that a file changed
// since shortly before the listing has its record looked up in it by name.
struct ListedChromFolder {
  ListedChromFolder() = default;
  ~ListedChromFolder();
  ListedChromFolder(const ListedChromFolder&) = delete;
  ListedChromFolder& operator=(const ListedChromFolder&) = delete;

  std::set<std::string> records;
  // The names of the folder's symbolic links: their files' records lie in
  // the folders they lead to.
  std::set<std::string> links;
  // The names of files of the folder that an undo record keeps, where the
  // record's number is not that file's (the file system numbered its files
  // anew, and another file may carry the number): their records are looked
  // for by name.
  std::set<std::string> named;
  struct timespec listedAt {};
  int folder = -1;
};
// Starts a listing of `folder` (empty: the current folder): opens it and
// takes the clock before it is read.
void StartChromFolderListing(ListedChromFolder& listing, const std::string& folder);

// ReadChromHeaderFile for a file of the listed folder, which costs one open,
// one fstat, one lock and one read: a file with no record in the listing is
// read as it is, unless it changed since shortly before the listing (a
// write-back that began since then and was cut off), when its record is
// looked for in the listed folder (one more call); a record is played back
// first alike. `id` receives the device and inode of the file opened (even when
// its header is refused); `wanted`, when set, may refuse the file by them
// before anything is read. `held` receives why an undo record that stays,
// or another program's lock, kept the file unread.
bool ReadListedChromHeader(const std::string& path, const ListedChromFolder& listing, INFORM_CHROM& h,
                           uint64_t firstBytes, const ChromHeaderRule& rule, std::pair<dev_t, ino_t>* id = nullptr,
                           const std::function<bool(std::pair<dev_t, ino_t>)>& wanted = {},
                           ChromHold* held = nullptr);

class TChromFile {
 public:
  TChromFile();
  TChromFile(const TChromFile&) = delete;
  TChromFile& operator=(const TChromFile&) = delete;
  ~TChromFile();

  bool IsOpen() const { return header_ != nullptr; }
  const std::string& Path() const { return path_; }

  // The 12188-byte header (zero beyond the file's iHeaderSize). Only valid
  // while open.
  INFORM_CHROM& Header() { return *header_; }
  const INFORM_CHROM& Header() const { return *header_; }

  // The result section as loaded, and its start as CHROM_RESULT (fields
  // beyond the section read as 0).
  const std::vector<uint8_t>& ResultSection() const { return result_; }
  CHROM_RESULT Result() const;

  // The protocol section (RTF). SetProtocol replaces it and sets
  // iProtocolSize; the caller keeps it within kChromMaxProtocol.
  const std::vector<uint8_t>& Protocol() const { return protocol_; }
  void SetProtocol(std::string_view rtf);

  // The trailing tables, byte for byte.
  const std::vector<uint8_t>& DetectorTables() const { return detectors_; }
  const std::vector<uint8_t>& CompTable() const { return comps_; }
  const std::vector<uint8_t>& GroupTable() const { return groups_; }
  const std::vector<uint8_t>& ExtraTable() const { return extra_; }
  const std::vector<uint8_t>& LastTable() const { return last_; }

  // Number of identified components (iCompCount + 1, or 0).
  int CompCount() const;
  // Component record i; false when i is not a component of the table.
  bool Comp(int i, CHROM_COMP& out) const;
  // Peak `index` of detector `detector`'s table; false when the detector has
  // no table or the index lies outside it.
  bool Peak(int detector, int index, CHROM_PEAK& out) const;

  // The head, body and point that SeekChromResult made current (zero records
  // before any successful seek).
  CHROM_CALIB_HEAD CurrentHead() const;
  CHROM_CALIB_BODY CurrentBody() const;
  CHROM_CALIB_POINT CurrentPoint() const;

  bool Read(const std::string& path, ChromWait wait = ChromWait::Bounded);
  // Why the last Read failed: the file is unreadable, or it may be read but
  // not written, or its folder (where a write-back keeps its undo record)
  // may not be written, or an undo record this process cannot play back lies
  // beside it, or another program held the file's lock for the whole wait.
  enum class ReadFailure { None, Unreadable, NoWriteAccess, FolderNotWritable, UndoRecord, Busy };
  ReadFailure LastReadFailure() const { return failure_; }
  // The folder (UTF-8) of the last Read that failed with FolderNotWritable.
  const std::string& DeniedFolder() const { return deniedFolder_; }
  // With UndoRecord or Busy: why the last Read could not use the file.
  const ChromHold& Hold() const { return hold_; }
  bool Seek(uint8_t mode, int32_t block, int32_t point);
  // Writes this image's changes back: under the exclusive lock the file is
  // read again, and the fields this image changed since its read (parallel
  // names, extra component values; with `onlyWithProtocol` the protocol and
  // both result flags as well) are put into what the file holds now.
  ChromWriteOutcome Write(bool onlyWithProtocol);
  void Free();

  // The one-file write-back (WriteChromFiles, engine/chromstore/chromwrite.h): opens
  // the chromatogram at `path`, takes the exclusive lock, loads the file as
  // it is, lets `change` set what the write-back owns and writes the result
  // back. `change` returns false to leave the file as it is (Unchanged).
  static ChromWriteOutcome UpdateFile(const std::string& path, const std::function<bool(TChromFile&)>& change);

 private:
  // The transaction takes each of its files through the steps below.
  friend class ChromWriteTransaction;
  // Loads the open descriptor's file (the caller holds a lock on it).
  bool Load();
  bool LoadSections(uint64_t fileSize);
  std::vector<uint8_t> BuildTail() const;
  ChromReading ReadingOf(uint64_t fileSize, uint32_t headerSum) const;
  // Under the exclusive lock of `fd` (`lockHeld`: a lock is held, not a file
  // system without locks): plays back a record, loads the file as it is,
  // checks it against the run's reading of `path` and lets `change` set
  // what the write-back owns. `write` tells whether the file is to be
  // written; otherwise the outcome says why not.
  ChromWriteOutcome CheckUnderLock(int fd, const std::string& path, bool lockHeld,
                                   const std::function<bool(TChromFile&)>& change, bool& write);
  // Builds the new image in memory, reads the old one from the file and
  // writes it into the undo record of `operation`, synced with its folder;
  // nothing of the file is touched (Written: the record is made).
  ChromWriteOutcome KeepOldImage(const ChromUndoOperation& operation);
  // Writes the new image into the file and syncs it, while its record still
  // stands (Written: the file holds it). A failure leaves the old image to
  // PutBackImage.
  ChromWriteOutcome WriteNewImage();
  // Whether the record KeepOldImage made still stands under its name.
  bool RecordStands() const;
  // Whether the file holds, byte for byte, the new image WriteNewImage wrote.
  bool HoldsNewImage() const;
  // The path of that record (UTF-8).
  std::string RecordPath() const;
  // Before the commit: puts the old image back, where the file still holds
  // the old or the new image, and removes the record (Unchanged); a file
  // another program wrote meanwhile keeps its bytes (Foreign; Overtaken when
  // another process played the record back); Failed when the old image
  // could not be written (its record stays for the next open).
  ChromWriteOutcome PutBackImage();
  // After the commit: the new image is the file's, and the run's reading of
  // it what was written.
  void TakeNewImage();
  // After the commit: removes the record.
  UndoRemoval RemoveRecord();
  // Whether the file under this image's name still is what the run read of
  // it (reloaded from the file: the image itself is left as it is).
  bool StillAsRead() const;
  void TakeOwnedChanges(TChromFile& fresh, bool withProtocol) const;

  struct PendingImage;
  std::unique_ptr<PendingImage> pending_;  // from KeepOldImage to the transaction's end
  int fd_ = -1;
  std::string path_;
  ReadFailure failure_ = ReadFailure::None;
  ChromHold hold_;
  ChromReading reading_;  // the file as loaded, or as this image last wrote it
  std::string deniedFolder_;
  std::unique_ptr<INFORM_CHROM> header_;
  std::unique_ptr<INFORM_CHROM> asRead_;  // the header as loaded (record sizes replaced)
  ChromSections sections_;     // as read: where the trailing sections start
  std::vector<uint8_t> result_, protocol_, detectors_, comps_, groups_, extra_, last_;
  // SeekChromResult's positions in result_; npos = none.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t headPos_ = npos, bodyPos_ = npos, pointPos_ = npos;
};


// The operations on the global image ChromFile (engine/globals.h).
// `path` is the file's name on disk (UTF-8).
bool ReadChromFile(const std::string& path);
// Mode 2 makes block `block` current (its head and body); mode 3 makes point
// `point` of block `block` current (and that block's head and body). Other
// modes change nothing. False, changing nothing, when nothing is open or the
// block or point does not lie inside the result section; callers treat that
// as unreadable input.
bool SeekChromResult(uint8_t mode, int32_t block, int32_t point = 0);
// Writes the header and the sections from the protocol on back into the open
// file. Written when written, Unchanged when nothing is open or
// `onlyWithProtocol` is set and there is no protocol; Failed on any failed
// or short write.
ChromWriteOutcome WriteChromFile(bool onlyWithProtocol);
void FreeChromFile();

// The message for a chromatogram that ReadChromFile could not open, with
// `name` (Windows-1251) as the message shows it: "Нет доступа на запись к
// файлу хроматограммы " + name when the file cannot be written, "Нет доступа
// на запись к папке хроматограмм " + the file's folder when the file can but
// its folder cannot (a write-back needs both), else "Ошибка чтения файла
// хроматограммы " + name, with the undo record's text when one that cannot
// be played back kept it unread.
std::string ChromReadErrorText(const std::string& name);

// Stores the protocol `rtf` into the chromatogram at `path` under its
// exclusive lock, after `fields` has set the header fields of the file as it
// is then (false from `fields`: the file is left alone). Touches nothing of
// the open image ChromFile.
ChromWriteOutcome StoreChromProtocol(const std::string& path, std::string_view rtf,
                                     const std::function<bool(INFORM_CHROM&)>& fields);

}  // namespace vestra
