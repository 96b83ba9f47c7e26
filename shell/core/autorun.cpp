#include "shell/core/autorun.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/archiverecord.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "common/methodtexts.h"
#include "engine/chromstore/chromfile.h"
#include "engine/chromstore/chromlock.h"
#include "engine/chromstore/chromwhole.h"
#include "engine/chromstore/undoplayback.h"
#include "engine/comprows.h"
#include "engine/dataall.h"
#include "engine/errorprotocol.h"
#include "engine/globals.h"
#include "engine/preparation.h"
#include "engine/programtexts.h"
#include "engine/protocol.h"
#include "engine/shellglobals.h"
#include "shell/core/archiveschedule.h"
#include "shell/core/chromshared.h"
#include "shell/core/commandline.h"
#include "shell/core/journal.h"
#include "shell/core/operationverdict.h"
#include "shell/core/printhandover.h"
#include "shell/core/settings.h"
#include "shell/core/shellstate.h"
#include "shell/core/synonyms.h"

namespace vestra {

bool FirstGradChrom = false;

namespace {

// What went wrong in the run, for its error output and exit status.
struct RunFailures {
  std::vector<std::string> texts;  // UTF-8, one line each
  bool writeFailed = false;        // a journal line, an archive workbook or a chromatogram write was lost
  int journalLinesLost = 0;
  std::vector<std::string> archivesLost;  // names of the workbooks not written (Windows-1251)
  void Add(const std::string& cp1251) { texts.push_back(Cp1251ToUtf8(cp1251)); }
  // A text not yet said (a lost journal line says it already).
  void AddOnce(const std::string& cp1251) {
    const std::string text = Cp1251ToUtf8(cp1251);
    for (const std::string& t : texts)
      if (t.size() >= text.size() && t.compare(t.size() - text.size(), text.size(), text) == 0) return;
    texts.push_back(text);
  }
};
RunFailures* Failures = nullptr;
// The journal and error text of a refused run (StopRunBeforeCalculation).
std::string RefusalText;

void NoteWriteFailure(const std::string& cp1251) {
  if (Failures == nullptr) return;
  Failures->writeFailed = true;
  Failures->Add(cp1251);
}

void NoteLostJournalLine(const std::string& text) {
  if (Failures != nullptr) ++Failures->journalLinesLost;
  NoteWriteFailure(W("Запись журнала не выполнена: ") + text);
}

void NoteLostArchive(const std::string& name, const std::string& text) {
  if (Failures == nullptr) return;
  Failures->writeFailed = true;
  if (std::find(Failures->archivesLost.begin(), Failures->archivesLost.end(), name) == Failures->archivesLost.end())
    Failures->archivesLost.push_back(name);
  Failures->AddOnce(text);
}

// The run's message in the block: its own text and, when journal lines or
// archive workbooks were not written, what was not (the run's state stays).
std::string RunMessageWithLostWrites(const std::string& text) {
  if (Failures == nullptr || (Failures->journalLinesLost == 0 && Failures->archivesLost.empty())) return text;
  std::string lost;
  if (Failures->journalLinesLost > 0)
    lost = W("строки журнала (") + std::to_string(Failures->journalLinesLost) + ")";
  for (const std::string& name : Failures->archivesLost)
    lost += (lost.empty() ? "" : ", ") + W("архив") + (name.empty() ? "" : " " + name);
  return (text.empty() ? "" : text + ". ") + W("Не записаны: ") + lost;
}

constexpr std::size_t kFirstHeaderBytes = 1000;
constexpr uint8_t kSingleAnalysisModel = 13;
constexpr int kMaxCandidatePath = 259;

// The chromatograms of the folder that the search could not read for a
// cause worth the journal (an undo record the run cannot play back, a lock
// another program held past the bound): each is said once per run.
std::set<std::string> SkippedChromsSaid;

// The run's own header as the search reads it (CheckRunChrom), right after
// the run read the whole file: what it stores of the pair computed before.
// None when the file holds no header of the search's versions.
std::unique_ptr<INFORM_CHROM> RunStoredHeader;

struct Candidate {
  std::string path;      // name on disk
  double time = 0;       // dtAnalysis
  uint8_t grad = 0;      // bGrad
  uint8_t firstGrad = 0; // bFirstGrad
  std::pair<dev_t, ino_t> id{};  // the file the name leads to
};

// The device and inode of the file a name leads to (links followed).
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

// Whether `path` names the run's own file or one already taken, under
// another name (a hard link, a symbolic link): one analysis never stands as
// its own parallel.
bool IsTakenFile(const std::string& path, int slots) {
  const auto id = FileIdentity(path);
  if (!id) return false;
  for (int i = 0; i < slots && i < kRunFiles; ++i)
    if (!RunChromNames[i].empty() && FileIdentity(RunChromNames[i]) == id) return true;
  return false;
}

// Whether a failed look-up of a name (its errno) says that no file is
// there, rather than that the file system could not tell.
bool NoFileUnderName(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The header of a chromatogram as the search reads it: a regular file of
// format version 14 or later written by "Corvanix V", its whole header
// present (bytes beyond the header size stay zero).
const ChromHeaderRule& SearchHeaderRule() {
  static const ChromHeaderRule rule = [](const INFORM_CHROM& first, uint64_t) -> std::optional<uint64_t> {
    const std::string_view signature(first.szSignature, sizeof first.szSignature);
    if (first.bVersion < kChromMaxVersion || signature.find(kFileSignature) == std::string_view::npos ||
        first.iHeaderSize < 1)
      return std::nullopt;
    return static_cast<uint64_t>(first.iHeaderSize);
  };
  return rule;
}

bool ReadSearchHeader(const std::string& path, INFORM_CHROM& h, ChromHold* held = nullptr,
                      std::pair<dev_t, ino_t>* id = nullptr) {
  return ReadChromHeaderFile(path, h, kFirstHeaderBytes, SearchHeaderRule(), held, id);
}

std::unique_ptr<INFORM_CHROM> NewHeader() { return std::make_unique<INFORM_CHROM>(); }

// Journals, once per run, a chromatogram that the run could not read for
// a cause worth the journal (`held`: why it could not be used).
void SaySkippedChrom(const std::string& path, const ChromHold& held) {
  if (held.Held() && SkippedChromsSaid.insert(path).second)
    LogEvent(CurrentChrom, ek_READERROR,
             W("Хроматограмма ") + Utf8ToCp1251(FileNameOfPath(path)) + W(" не прочитана: ") + held.Text());
}

// A file that may stand as a stored parallel: a regular file whose header,
// when it can be read, holds a date-time. One that cannot be read, for
// whatever cause (another program holding it past the bound, an undo record
// that keeps it unread), is left to the operation, whose read of it fails
// and says why: the pair stays the stored one.
// A stored name that the file system cannot look up for a cause other
// than there being no file under it (an I/O error, no memory) may still
// lead to the stored parallel: it is taken, and the operation's read of it
// says why it cannot be used. Searching anew instead would pair the run
// with a third file while its partner stays computed naming it.
bool IsDatedChrom(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return !NoFileUnderName(errno);
  if (!S_ISREG(st.st_mode)) return false;
  auto h = NewHeader();
  if (ReadSearchHeader(path, *h)) return IsStoredDateTime(h->dtAnalysis);
  return true;
}

std::string RunFolder() { return FolderOfPath(RunChromNames[0]); }

std::string NameOf(const std::string& path) { return Utf8ToCp1251(FileNameOfPath(path)); }

std::string RunPrefix() {
  if (AutomaticRunCalc == 0) return {};
  std::string prefix = W("Расчет после анализа. ");
  if (AutomaticRunAdditional != 0) prefix += W("Добавочный анализ. ");
  return prefix;
}

void SetRelatedResultNames() {
  for (int i = 1; i < kRunFiles; ++i)
    RunResultNames[i] = RunChromNames[i].empty() ? std::string() : ChrResultName(RunChromNames[i]);
}

// The two names a stored parallel name is looked for under: its ".chr"
// form and its ".chr3" form, in `folder` when the name stores another
// folder or none. Both empty for an empty name.
std::pair<std::string, std::string> StoredNameForms(const std::string& stored, const std::string& folder) {
  std::string a = ChrNameOfParallel(stored);
  if (a.empty()) return {};
  std::string b = ReplaceInNameFrom(a, ".chr", ".chr3");
  if (FolderOfPath(a) != folder) {
    a = folder + FileNameOfPath(a);
    b = folder + FileNameOfPath(b);
  }
  return {a, b};
}

// The file a stored name leads to in `folder`: its ".chr" form when `takes`
// it, else its ".chr3" form when `takes` it, else none.
std::string StoredNameFile(const std::string& stored, const std::string& folder,
                           const std::function<bool(const std::string&)>& takes) {
  const auto [a, b] = StoredNameForms(stored, folder);
  if (a.empty()) return {};
  return takes(a) ? a : takes(b) ? b : std::string();
}

// The names a header stores of its parallels, as names on disk (UTF-8).
std::array<std::string, 2> StoredParallels(const INFORM_CHROM& h) {
  return {Cp1251ToUtf8(FieldText(h.szParallel1)), Cp1251ToUtf8(FieldText(h.szParallel2))};
}

// Whether the stored parallel whose header is `h` belongs to another pair
// now: it is computed, and none of the names it stores leads to the run's
// own file (the data system renamed another analysis over the name, which
// a run then computed with a third file). Such a file is not the run's
// partner any more: taking it would write the run's pair over that pair.
// A name the file system cannot look up now (other than for no file
// there) may be the run's own: only names seen to lead elsewhere count.
bool BelongsToAnotherPair(const INFORM_CHROM& h, const std::string& folder) {
  if (h.bCalculated == 0) return false;
  const auto own = FileIdentity(RunChromNames[0]);
  if (!own) return false;
  const auto isOwn = [&](const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return !NoFileUnderName(errno);
    return std::make_pair(st.st_dev, st.st_ino) == *own;
  };
  for (const std::string& stored : StoredParallels(h))
    if (!StoredNameFile(stored, folder, isOwn).empty()) return false;
  return true;
}

// Journals a stored parallel not taken because it belongs to another pair.
void SayStoredParallelOfAnotherPair(const std::string& path, const INFORM_CHROM& h) {
  std::string partners;
  for (const std::string& stored : StoredParallels(h))
    if (!stored.empty()) partners += (partners.empty() ? "" : ", ") + NameOf(stored);
  LogEvent(CurrentChrom, ek_AUTORESULT,
           RunPrefix() + W("Хроматограмма ") + NameOf(path) + W(" не взята в пару к ") + NameOf(RunChromNames[0]) +
               W(": она рассчитана в паре с ") + (partners.empty() ? W("другой хроматограммой") : partners));
}

// The chromatogram names that a previous computation stored in the run's
// header (as CheckRunChrom read it); false when there are none or the first
// is missing on disk. A
// stored name whose file exists is taken, readable or not: no other
// analysis stands in for it. A stored parallel that belongs to another pair
// now (BelongsToAnotherPair) is taken as missing, and the journal says so.
bool TakeParallelChroms() {
  if (!RunStoredHeader) return false;
  const INFORM_CHROM* h = RunStoredHeader.get();
  if (h->bReserved10823 != 0 || h->bCalculated == 0) return false;
  const std::string folder = RunFolder();
  const std::array<std::string, 2> stored = StoredParallels(*h);
  for (int i = 0; i < 2; ++i) {
    if (ChrNameOfParallel(stored[i]).empty()) continue;
    std::string found = StoredNameFile(stored[i], folder, IsDatedChrom);
    if (!found.empty() && IsTakenFile(found, i + 1)) found.clear();
    auto parallel = NewHeader();
    std::pair<dev_t, ino_t> id{};
    const bool read = !found.empty() && ReadSearchHeader(found, *parallel, nullptr, &id);
    if (read && BelongsToAnotherPair(*parallel, folder)) {
      SayStoredParallelOfAnotherPair(found, *parallel);
      found.clear();
    }
    if (found.empty()) {
      if (i == 0) return false;
      continue;
    }
    RunChromNames[i + 1] = found;
    if (read) {
      ChromAnalysisTimes[i + 1] = parallel->dtAnalysis;
      // What the run decides on: a write into it checks that the name still
      // leads to this file and that it still holds it.
      NoteChromHeaderRead(found, id, *parallel);
    }
  }
  SetRelatedResultNames();
  return true;
}

// Appends the chromatogram at `path` of the listed folder to the list when
// it may join the run (not the run's own file `own`, nor a file already in
// the list, under another name).
void CheckCandidateChrom(const std::string& path, const ListedChromFolder& listing,
                         const std::optional<std::pair<dev_t, ino_t>>& own, bool calibration,
                         std::vector<Candidate>& list, INFORM_CHROM& header) {
  const auto wanted = [&](std::pair<dev_t, ino_t> id) {
    if (own == id) return false;
    for (const Candidate& c : list)
      if (c.id == id) return false;
    return true;
  };
  INFORM_CHROM* h = &header;
  std::pair<dev_t, ino_t> id{};
  ChromHold held;
  if (!ReadListedChromHeader(path, listing, *h, kFirstHeaderBytes, SearchHeaderRule(), &id, wanted, &held)) {
    // A file that cannot be read is skipped, and the search goes on; one
    // kept unread by its record or by another program is journalled.
    SaySkippedChrom(path, held);
    return;
  }
  if (h->bReserved3996 != 0 || h->bReserved10823 != 0) return;
  if (h->bCalculated != 0 && !(h->bResultNegative != 0 && AutomaticRunAdditional != 0)) return;
  const bool model13 = h->bModel == kSingleAnalysisModel;
  long long window = calibration ? (model13 ? 120 : 180) : (model13 ? 90 : 120);
  const double runTime = ChromAnalysisTimes[0];
  double last = 0;
  if (AutomaticRunCalc != 0 && SharedLastAnalysis(CurrentChrom, last) && IsStoredDateTime(last) &&
      std::llabs(WholeDaysBetween(runTime, last)) < 3)
    window = std::min(window, std::llabs(WholeMinutesBetween(runTime, last)));
  const double time = h->dtAnalysis;
  if (!IsStoredDateTime(time)) return;  // no date: not a candidate
  if (RoundToMillisecond(time) > RoundToMillisecond(runTime)) return;
  if (WholeMinutesBetween(time, runTime) > window) return;
  list.push_back({path, time, h->bGrad, h->bFirstGrad, id});
  // What the run decides on: a write into it checks that the name still
  // leads to this file and that it still holds it.
  NoteChromHeaderRead(path, id, *h);
}

bool IsOtherKind(const Candidate& c, bool calibration) {
  return calibration ? (c.grad == 0 || c.firstGrad != 0) : (c.grad != 0 || c.firstGrad != 0);
}

void Place(int slot, const Candidate& c) {
  RunChromNames[slot] = c.path;
  ChromAnalysisTimes[slot] = c.time;
}

// Takes the latest two candidates of the run's own kind that are later than
// every candidate of the other kind: slot 1 the latest, slot 2 the next.
void PickRelatedChroms(const std::vector<Candidate>& list, bool calibration) {
  if (list.empty()) return;
  bool hasThreshold = false;
  double threshold = 0;
  for (const Candidate& c : list)
    if (IsOtherKind(c, calibration) && (!hasThreshold || c.time > threshold)) {
      threshold = c.time;
      hasThreshold = true;
    }
  for (const Candidate& c : list) {
    if (hasThreshold && !(c.time > threshold)) continue;
    if (RunChromNames[1].empty() || RunChromNames[2].empty()) {
      Place(RunChromNames[1].empty() ? 1 : 2, c);
      if (!RunChromNames[2].empty() && ChromAnalysisTimes[2] > ChromAnalysisTimes[1]) {
        std::swap(RunChromNames[1], RunChromNames[2]);
        std::swap(ChromAnalysisTimes[1], ChromAnalysisTimes[2]);
      }
    } else if (c.time > ChromAnalysisTimes[1]) {
      RunChromNames[2] = RunChromNames[1];
      ChromAnalysisTimes[2] = ChromAnalysisTimes[1];
      Place(1, c);
    } else if (c.time > ChromAnalysisTimes[2]) {
      Place(2, c);
    }
  }
  SetRelatedResultNames();
}

// Whether the entry is a symbolic link (looked at only where the listing
// does not say).
bool IsLink(const std::string& name, int folder) {
  struct stat st {};
  return folder >= 0 && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Whether the listed name is one of a chromatogram other than the run's own.
bool IsOtherChromName(const std::string& name, const std::string& own) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || name == own) return false;
  const std::string_view ext = std::string_view(name).substr(dot);
  return ext.find(".chr") != std::string_view::npos || ext.find(".CHR") != std::string_view::npos;
}

// Names of the folder's chromatograms other than the run's own, in name order.
std::vector<std::string> ListFolderChroms(const std::string& folder, const std::string& own,
                                          ListedChromFolder* listing) {
  std::vector<std::string> names;
  if (listing != nullptr) {
    // The names and the records come from the folder the search then looks
    // in, from the run's one listing of it.
    StartChromFolderListing(*listing, folder);
    const std::shared_ptr<const ChromFolderList> list =
        listing->folder >= 0 ? ListUndoFolder(listing->folder) : nullptr;
    if (list == nullptr) return names;
    listing->listedAt = list->listedAt;
    listing->records = list->records;
    std::vector<ino_t> inodes;  // of every entry but the records
    for (const ChromFolderEntry& e : list->entries) {
      if (IsChromUndoName(e.name)) continue;
      if (e.type == DT_LNK || (e.type == DT_UNKNOWN && IsLink(e.name, listing->folder)))
        listing->links.insert(e.name);
      inodes.push_back(e.inode);
      if (IsOtherChromName(e.name, own)) names.push_back(e.name);
    }
    // The records of files the data system has since replaced by new ones.
    if (!listing->records.empty()) DropReplacedChromUndos(folder, listing->records, inodes, &listing->named);
  } else {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = ::readdir(dir))
      if (IsOtherChromName(e->d_name, own)) names.emplace_back(e->d_name);
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Set at the start of a run whose data folder the archive cannot serve.
bool ArchiveBlocked = false;

// The archive steps follow an automatic calculation with "/R", automatic
// archiving on and a method other than 9, from a data folder whose archive
// names the hand-over record can carry.
bool ArchivingAfterRun(int method) {
  return method != 9 && SettingsRecord.General.ArchAuto != 0 && AutomaticRunCalc != 0 && !ArchiveBlocked;
}

const std::string& TooFewText() {
  static const std::string text = W(" Для расчета нет требуемого количества файлов хроматограмм");
  return text;
}

// What the run's file `path` holds of a computed pair: none (not computed,
// or not read), a pair (a partner it names names it back; a named partner
// whose header cannot be read may: the pair is taken to stand), or half of
// one (computed, and no partner it names names it back).
enum class StoredPair { None, Whole, Half };
StoredPair StoredPairOf(const std::string& path) {
  auto h = NewHeader();
  if (!ReadSearchHeader(path, *h) || h->bCalculated == 0) return StoredPair::None;
  const std::string folder = FolderOfPath(path);
  const auto id = FileIdentity(path);
  const auto isThis = [&](const std::string& p) { return id && FileIdentity(p) == id; };
  auto partner = NewHeader();
  bool seen = false;
  for (const std::string& stored : StoredParallels(*h)) {
    const std::string found = StoredNameFile(stored, folder, IsRegularFile);
    if (found.empty() || isThis(found)) continue;
    if (!ReadSearchHeader(found, *partner)) return StoredPair::Whole;
    seen = true;
    if (partner->bCalculated == 0) continue;
    for (const std::string& back : StoredParallels(*partner))
      if (!StoredNameFile(back, folder, isThis).empty()) return StoredPair::Whole;
  }
  // A partner that is not there now (moved away for a moment, or another
  // file under its name) says nothing of the pair: the file keeps its mark.
  return seen ? StoredPair::Half : StoredPair::None;
}

// The error protocol; a chromatogram that could not take it is journalled.
// The one place that decides whether the run's files get it: not when the
// operation found a file kept from use by another program's lock or an undo
// record (that says nothing of the analyses, and a file may hold a result
// another run is writing at that moment), nor when it found a file not the
// one it read (the pair is another run's). A file the run did not read gets
// none either, nor one that holds a computed pair (this operation's written
// image, or a pair that stands), one whose write stopped the operation's
// writes, or one the run could not read whole as an analysis
// (RunChromOutcome). A file computed as half of a pair (its partner names
// another file now) takes it and is computed no more. What the writes came
// to is then RunChromOutcome's.
void WriteErrorProtocol(int kind, const std::string& prefix) {
  if (!RunChromOutcome.ErrorProtocolAllowed()) return;
  for (const std::string& path : RunChromNames) {
    const StoredPair pair = path.empty() ? StoredPair::None : StoredPairOf(path);
    if (pair == StoredPair::Whole) NoteOperationChromKept(path, OperationChromOutcome::Keep::Pair);
    if (pair == StoredPair::Half) NoteOperationChromHalfPair(path);
  }
  const std::vector<ChromWriteOutcome> written = WriteErrorReport(kind);
  for (std::size_t i = 0; i < written.size() && i < RunResultNames.size(); ++i) {
    using Kind = ChromWriteOutcome::Kind;
    if (written[i].kind == Kind::Written || written[i].kind == Kind::NotRead || written[i].kind == Kind::Unchanged)
      continue;
    const std::string failure =
        W("Ошибка записи протокола ошибки в хроматограмму ") + NameOf(RunResultNames[i]) + ChromWriteSuffix(written[i]);
    NoteWriteFailure(prefix + failure);
    LogEvent(CurrentChrom, ek_AUTORESULT, prefix + failure);
  }
}

// A run that found too few chromatograms: its error protocol, and its
// line. State 0, or 4 when its own file turned out another run's since it
// was read (that run may have computed it): the run then failed.
int32_t TooFewChroms(int kind, const std::string& prefix, const std::string& line) {
  StartOperation();
  LastErrorText = TooFewText();
  WriteErrorProtocol(kind, prefix);
  LogEvent(CurrentChrom, ek_AUTORESULT, line + LastErrorText);
  if (RunChromOutcome.kind != OperationChromOutcome::Kind::Changed) return 0;
  LastErrorText = W("Ошибка записи протокола ошибки в хроматограмму ") +
                  NameOf(ChrResultName(RunChromOutcome.file)) + ChromWriteSuffix(RunChromOutcome.write);
  return 4;
}

void MarkWritten(int count) {
  for (int i = 0; i < count && i < kRunFiles; ++i) RunChromWritten[i] = 1;
}

int32_t RunDriver(int32_t (*driver)(), const std::string& missingText) {
  StartOperation();
  if (driver != nullptr) return driver();
  LastErrorText = missingText;
  return 0;
}

int32_t RunAnalysis(const AutoRunDrivers& drivers, const std::string& prefix, int method) {
  const bool single = SingleAnalysisMode != 0;
  const int needed = single || method == 9 ? 1 : 2;
  const std::string title = AutoRunMethodTitle(method);
  const bool found = FindRelatedChroms(needed, false);
  if (!found)
    return TooFewChroms(kErrorKindAnalysis, prefix,
                        prefix + W("Расчет по ") + title + W(", файл: ") + NameOf(RunResultNames[0]) + ".");
  auto archive = std::make_unique<INFORM_ARCHIVE>();
  ArchiveRecord = archive.get();
  int32_t state = RunDriver(drivers.calc, W("Расчет по ") + title +
                                              W(" в автоматическом режиме не выполняется: "
                                                "программа расчета не подключена"));
  std::string files = NameOf(RunResultNames[0]);
  if (!single)
    for (int i = 1; i < needed; ++i) files += ", " + NameOf(RunResultNames[i]);
  // An operation this installation does not carry computed nothing: the
  // line says it was not done, the library's sentence says why.
  std::string text = OperationNotCarried
                         ? prefix + W("Расчет по ") + title + W(" не выполнен, файлы: ") + files
                         : prefix + W("Выполнен расчет по ") + title + W(", файлы: ") + files;
  // A negative verdict is a pair's: a single analysis has none to report.
  if (state == 1 && !single) CalcErrorBits |= 1;
  if (state == 1 || state == 2) {
    if (!single) text += AcceptabilityVerdictText(state);
  } else {
    text += ". " + LastErrorText;
    state = 4;
    MarkWritten(needed);
    WriteErrorProtocol(kErrorKindAnalysis, prefix);
  }
  LogEvent(CurrentChrom, ek_AUTORESULT, text);
  if (!WaterWriteBackFailure().empty()) {
    NoteWriteFailure(prefix + WaterWriteBackFailure());
    LogEvent(CurrentChrom, ek_AUTORESULT, prefix + WaterWriteBackFailure());
  }
  if (ArchivingAfterRun(method)) {
    if (state == 1 || state == 2) ArchiveWorkEntry();
    ArchiveDayAndMonth();
  }
  ArchiveRecord = nullptr;
  return state;
}

int32_t RunCalibration(const AutoRunDrivers& drivers, const std::string& prefix, int method) {
  const bool found = FindRelatedChroms(3, true);
  if (!found)
    return TooFewChroms(kErrorKindCalibration, prefix,
                        prefix + W("Контроль градуировки, файл: ") + NameOf(RunResultNames[0]) + ".");
  int32_t state = RunDriver(drivers.grad, W("Контроль градуировки по ") + AutoRunMethodTitle(method) +
                                              W(" в автоматическом режиме не выполняется: "
                                                "программа контроля градуировки не подключена"));
  const std::string files =
      NameOf(RunResultNames[0]) + ", " + NameOf(RunResultNames[1]) + ", " + NameOf(RunResultNames[2]);
  std::string text = OperationNotCarried ? prefix + W("Контроль градуировки не выполнен, файлы: ") + files
                                         : prefix + W("Выполнен контроль градуировки, файлы: ") + files;
  if (state == 1) GradErrorBits |= 1;
  if (state == 1 || state == 2) {
    text += AcceptabilityVerdictText(state);
  } else {
    text += ". " + LastErrorText;
    state = 4;
    MarkWritten(3);
    WriteErrorProtocol(kErrorKindCalibration, prefix);
  }
  LogEvent(CurrentChrom, ek_AUTORESULT, text);
  return state;
}

// `folderRefused`: the data folder cannot serve the run, which then makes
// no settings file there.
void StartUp(bool folderRefused) {
  ExeFolder = ProgramFolder();
  LostEventHandler = NoteLostJournalLine;
  LostArchiveHandler = NoteLostArchive;
  LoadComponentTable();
  ResetEventSlots();
  OpenChromSharedState(false);
  LoadSettings(SettingsRun::Automatic, !folderRefused);
  if (!SettingsFaultText.empty()) StopRunBeforeCalculation(SettingsFaultText);
  PatchComponentRows();
  LoadSynonyms();
  CreateConfigMapping();
  StartJournal(false);
  JournalRefusedChromSharedState();
  if (SettingsReset && RefusalText.empty()) LogEvent(CurrentChrom, ek_SETTINGSRESET, JournalSettingsResetText());
  if (!SettingsValuesResetText.empty() && RefusalText.empty())
    LogEvent(CurrentChrom, ek_SETTINGSRESET, SettingsValuesResetText);
}

}  // namespace

void StopRunBeforeCalculation(const std::string& cause) {
  if (RefusalText.empty()) RefusalText = cause + W("; расчет не выполнен");
}

bool AutoRunRefused() { return !RefusalText.empty(); }

std::string AutoRunMethodTitle(int method) {
  if (method < 0 || method >= kMethodCount) return {};
  return W(MethodDesignationText(static_cast<TMethodType>(method)));
}

int CheckRunChrom() {
  RunStoredHeader.reset();
  // Read first: the run's message tells a file it may not write from one it cannot read.
  // A file torn by a write-back cut off under another name of it (its undo
  // record lies beside that name) is unreadable too: nothing is written
  // into it, so that its record can still put it right.
  if (!ReadChromFile(RunChromNames[0]) || !IsRegularFile(RunChromNames[0]) || !ChromImageIsWhole(ChromFile)) {
    FreeChromFile();
    return -1;
  }
  const INFORM_CHROM& h = ChromFile.Header();
  if (!IsStoredDateTime(h.dtAnalysis)) {  // no date: unreadable for the run
    FreeChromFile();
    return -1;
  }
  const uint8_t model = h.bModel;
  SingleAnalysisMode = (CurrentMethod == 3 || CurrentMethod == 5) && model == kSingleAnalysisModel ? 1 : 0;
  FirstGradChrom = h.bFirstGrad != 0;
  ChromAnalysisTimes[0] = h.dtAnalysis;
  const bool grad = h.bGrad != 0;
  FreeChromFile();
  // What the header stores of the pair computed before, read as the search
  // reads headers. A file whose header is of another version stores none;
  // one that cannot be read now (an I/O error, another program's lock past
  // the bound, the file gone since) is unreadable for the run: taken as
  // storing no pair, it would be paired anew while its partner stays
  // computed naming it.
  auto stored = NewHeader();
  bool otherVersion = false;
  const ChromHeaderRule rule = [&](const INFORM_CHROM& first, uint64_t size) {
    const auto bytes = SearchHeaderRule()(first, size);
    otherVersion = !bytes;
    return bytes;
  };
  if (ReadChromHeaderFile(RunChromNames[0], *stored, kFirstHeaderBytes, rule))
    RunStoredHeader = std::move(stored);
  else if (!otherVersion)
    return -1;
  return grad ? 1 : 0;
}

bool FindRelatedChroms(int count, bool calibration) {
  for (int i = 1; i < kRunFiles; ++i) {
    RunChromNames[i].clear();
    RunResultNames[i].clear();
    ChromAnalysisTimes[i] = 0;
  }
  if (!TakeParallelChroms()) {
    for (int i = 1; i < kRunFiles; ++i) RunChromNames[i].clear();
    const std::string folder = RunFolder();
    std::vector<Candidate> list;
    ListedChromFolder listing;
    const std::vector<std::string> names = ListFolderChroms(folder, FileNameOfPath(RunChromNames[0]), &listing);
    const auto own = FileIdentity(RunChromNames[0]);
    auto header = NewHeader();  // one for every candidate's read
    const std::size_t folderBytes = Utf8ToCp1251(folder).size();
    std::string path = folder;
    for (const std::string& name : names) {
      path.resize(folder.size());
      path += name;
      if (folderBytes + Utf8ToCp1251(name).size() <= kMaxCandidatePath)
        CheckCandidateChrom(path, listing, own, calibration, list, *header);
    }
    PickRelatedChroms(list, calibration);
  }
  int have = 1;
  for (int i = 1; i < kRunFiles; ++i) have += RunChromNames[i].empty() ? 0 : 1;
  return have >= count;
}

int AutoRunExitStatus(bool reachedBlock, int32_t state, bool writeFailed) {
  if (reachedBlock) return kExitDone;
  if (state == 3) return kExitUnreadable;
  if (state == 4) return kExitFailed;
  if (writeFailed) return kExitNotWritten;
  return kExitDone;
}

namespace {

// The run's chromatogram as the folder search and the protocols need it: an
// absolute path (a relative "/F=" path is taken from the current folder).
void MakeRunPathAbsolute() {
  const std::string& given = RunChromNames[0];
  if (given.empty() || given[0] == '/') return;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
  if (ec) return;
  RunChromNames[0] = absolute.lexically_normal().string();
  RunResultNames[0] = ChrResultName(RunChromNames[0]);
}

// The end of the run in the block: the run's own names as the data system
// gave them (it compares them byte for byte). False without a block.
bool ReportOutcome(RunKind kind, int32_t state, const std::string& given, const std::string& givenResult) {
  RunOutcome outcome = RunOutcomeFromGlobals(kind, state);
  outcome.errorText = RunMessageWithLostWrites(outcome.errorText);
  outcome.chromNames[0] = Utf8ToCp1251(given);
  outcome.resultNames[0] = Utf8ToCp1251(givenResult);
  return WriteRunOutcome(outcome);
}

int32_t RunOperation(const AutoRunDrivers& drivers, const std::string& prefix, int method, RunKind& runKind,
                     bool& report) {
  const int kind = CheckRunChrom();
  CalcErrorBits = GradErrorBits = 0;
  if (kind < 0) {
    LastErrorText = ChromReadErrorText(NameOf(RunChromNames[0]));
    LogEvent(CurrentChrom, ek_READERROR, prefix + LastErrorText);
    RunChromWritten[0] = 1;
    runKind = RunKind::Unreadable;
    // Kept unread by its undo record or by another program's lock too: the
    // message says what makes the file readable again.
    return 3;
  }
  if (kind == 0) return RunAnalysis(drivers, prefix, method);
  if (method == 0 || method == 1 || method == 6 || FirstGradChrom) {
    report = false;
    return 5;
  }
  runKind = RunKind::Calibration;
  const int32_t state = RunCalibration(drivers, prefix, method);
  if (ArchivingAfterRun(method)) {
    auto archive = std::make_unique<INFORM_ARCHIVE>();
    ArchiveRecord = archive.get();
    ArchiveDayAndMonth();
    ArchiveRecord = nullptr;
  }
  return state;
}

// The quality passport of a computed analysis, printed without a window
// after the block took the outcome; the journal says whether the hand-over
// failed. The run's own state and text stay as they were written.
void PrintPassport(RunKind kind, int32_t state, int method) {
  if (kind != RunKind::Analysis || (state != 1 && state != 2)) return;
  if (method != 0 && method != 1 && method != 6 && method != 7 && method != 8) return;
  if (AutomaticRunCalc == 0 || CurrentChromState == nullptr || CurrentChromState->AutoPrintPasport == 0) return;
  const std::string lastError = LastErrorText;
  std::string text = W("Печать паспорта качества. ");
  if (!StartPrintProgram(TReportKind::rk_CALC_PASPORT, TPrintMode::pm_PRINT, true)) text += LastErrorText;
  LogEvent(CurrentChrom, ek_PRINT, text);
  LastErrorText = lastError;
}

// A run that must not compute (its data folder cannot be used: the
// settings would be the defaults, the journal and archive would be lost):
// nothing is read or written into the chromatograms; the cause is journalled
// where the journal can still be written and reported as state 4.
}  // namespace

int RunAfterAnalysis(const AutoRunDrivers& drivers) {
  RunFailures failures;
  Failures = &failures;
  const ChromLockRun lockWaits;  // a held chromatogram costs the run one bound
  const ChromListingScope listings;  // a folder is listed once in the run
  // Every write into a chromatogram goes only over what the run read of it.
  const ChromReadRun chromReads;
  ResetPrintWaitBound();  // one bound for all the run's waits for the printing program
  const std::string given = RunChromNames[0];
  const std::string givenResult = RunResultNames[0];
  MakeRunPathAbsolute();
  RefusalText.clear();
  SkippedChromsSaid.clear();
  // A data folder that is missing or cannot be written computes nothing
  // either: its results, journal and archive could not be kept; nor does the
  // empty mount point of a disk not mounted, where they would lie beside the
  // disk's. It is the cause named even when the settings in it could not be
  // read for it. Judged before the start-up, which then creates no settings
  // file there.
  const std::string folderProblem = DataFolderProblem(ProgramFolder());
  StartUp(!folderProblem.empty());
  const int method = CurrentMethod;
  const std::string prefix = RunPrefix();
  RunKind runKind = RunKind::Analysis;
  bool report = true;
  if (!folderProblem.empty()) RefusalText = folderProblem + W(": расчет не выполнен");
  const bool refused = !RefusalText.empty();
  int32_t state = 4;
  if (refused) {
    // Nothing is read or written beyond the journal line and the block.
    LastErrorText = RefusalText;
    LogEvent(CurrentChrom, ek_AUTORESULT, prefix + RefusalText);
  } else {
    // Said once, before the operation: its archive steps are skipped, the
    // chromatogram part goes on.
    ArchiveBlocked = false;
    if (ArchivingAfterRun(method) && !ArchivePathsFit(CurrentChrom)) {
      ArchiveBlocked = true;
      LogEvent(CurrentChrom, ek_AUTORESULT, ArchiveUnservableText());
      NoteLostArchive({}, ArchiveUnservableText());
    }
    state = RunOperation(drivers, prefix, method, runKind, report);
  }
  const bool reached = report ? ReportOutcome(runKind, state, given, givenResult) : MarkRunNotComputed(CurrentChrom);
  if (report && !refused) PrintPassport(runKind, state, method);
  if (!refused) CleanArchives();
  FreeChromFile();
  FreeDataAllDll();
  CloseChromSharedState();
  ReleaseMemoryWorker();
  LostEventHandler = nullptr;
  LostArchiveHandler = nullptr;
  Failures = nullptr;
  if (state == 3 || state == 4) failures.texts.insert(failures.texts.begin(), Cp1251ToUtf8(LastErrorText));
  for (const std::string& text : failures.texts) std::cerr << "CorvanixVestra: " << text << '\n';
  return AutoRunExitStatus(reached, state, failures.writeFailed);
}

}  // namespace vestra
