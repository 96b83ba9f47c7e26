#include "engine/preparation.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "common/compprop.h"
#include "common/cp1251.h"
#include "common/errorbits.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "engine/inputchecks.h"
#include "engine/mixload.h"
#include "engine/protocol.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"

namespace vestra {

namespace {

// A failure: nothing stays open, the message is shown once (window run).
bool Fail() {
  FreeChromFile();
  LoadMixFile(kMixClose, 0);
  ShowErrorMessage(LastErrorText);
  return false;
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// A path stored in a settings or chromatogram field (Windows-1251) as a
// name on disk.
std::string StoredPath(const char* field, std::size_t size) { return Cp1251ToUtf8(FieldText(field, size)); }
template <std::size_t N>
std::string StoredPath(const char (&field)[N]) { return StoredPath(field, N); }

// A path on disk as messages show it.
std::string MessagePath(const std::string& path) { return Utf8ToCp1251(path); }

// The operation's settings.
void FillSettings(TYPE_DATA_ALL_DLL* record, TOperationKind kind) {
  const SYSSTATE_CHROM* s = CurrentChromState;
  int32_t digits = 4;
  if (s != nullptr) {
    switch (kind) {
      case TOperationKind::op_CALC: if (s->DigitCalc) digits = s->NumDigitCalc; break;
      case TOperationKind::op_GRAD: if (s->DigitGrad) digits = s->NumDigitGrad; break;
      case TOperationKind::op_ACCURACY: if (s->DigitAccuracy) digits = s->NumDigitAccuracy; break;
      case TOperationKind::op_CONTROL: if (s->DigitControl) digits = s->NumDigitControl; break;
      case TOperationKind::op_STABGRAD: if (s->DigitStabGrad) digits = s->NumDigitStabGrad; break;
    }
  }
  record->NumDigit = digits;
  record->DigitNoGost = GeneralState != nullptr ? GeneralState->DigitNoGost : 0;
  record->LibCount = kLibCount;
  record->CompProperty = ComponentTable;
  record->SingleAnalysis = SingleAnalysisMode;
  record->Coef084 = s != nullptr ? s->Coef : 0;
  record->Synonyms = SynonymTable();
}

// What the first pass keeps.
struct FirstPass {
  std::string firstMixFile;  // szMixFile of the first chromatogram (Windows-1251)
  // A later chromatogram the first pass could not read: why, as its read
  // left it (empty when every one was read), and what held it.
  std::string laterUnreadable;
  std::optional<ChromHold> laterHold;
  int laterIndex = -1;
};

// First pass: methane identification and the gas-mixture names of the calibrations.
bool RunFirstPass(TOperationKind kind, int n, FirstPass& out) {
  bool methaneMissing = false;
  bool mixProblem = false;
  const std::string notGiven = W(", не задан файл поверочной газовой смеси");
  bool firstRead = false;
  // Why the first chromatogram could not be read, said as its read left it
  // (the reads of the others that follow tell their own).
  std::string firstUnreadable;
  // Held by another program or kept by its undo record: why.
  std::optional<ChromHold> firstHold;
  for (int i = 0; i < n; ++i) {
    // An unreadable chromatogram is reported by the second pass.
    if (!ReadChromFile(OperationChromPath(kind, i))) {
      if (i == 0) {
        firstUnreadable = UnreadableChromMessage(kind, 0);
        if (ChromReadHeld()) firstHold = ChromFile.Hold();
      } else if (out.laterIndex < 0) {
        out.laterIndex = i;
        out.laterUnreadable = UnreadableChromMessage(kind, i);
        if (ChromReadHeld()) out.laterHold = ChromFile.Hold();
      }
      continue;
    }
    const INFORM_CHROM& h = ChromFile.Header();
    ChromModelCode = h.bModel;
    if (i < kAnalysisTimes) ChromAnalysisTimes[i] = h.dtAnalysis;
    if (h.iCompCount < 0) {
      methaneMissing = true;
      if (LastErrorText.empty()) LastErrorText = W("В хроматограмме не идентифицирован метан");
      AddErrorBits(kErrorBitMethane, kErrorBitMethane);
    }
    const CHROM_RESULT result = ChromFile.Result();
    const std::string m = FieldText(result.szMixFile);
    if (i == 0) {
      firstRead = true;
      out.firstMixFile = m;
      if (m.empty() && CurrentMethodIn({3, 4, 5})) {
        mixProblem = true;
        if (LastErrorText.empty()) LastErrorText = W("В хроматограмме не задан файл поверочной газовой смеси");
        else LastErrorText += notGiven;
        AddErrorBits(kErrorBitMixFile, kErrorBitMixFile);
      }
    } else if (firstRead && m != out.firstMixFile && !mixProblem) {
      // Without the first chromatogram there is nothing to compare with.
      mixProblem = true;
      LastErrorText = W("В хроматограммах разные файлы поверочной газовой смеси - ") +
                      FileNameOfPath(out.firstMixFile) + W(" и ") + FileNameOfPath(m);
      if (m.empty()) LastErrorText += notGiven;
      AddErrorBits(kErrorBitMixFile, kErrorBitMixFile);
    }
    FreeChromFile();
  }
  const bool firstGrad = kind == TOperationKind::op_CONTROL && CurrentMethodIn({3, 4, 5});
  if (methaneMissing || (mixProblem && !firstGrad)) return false;
  if (n > 0 && !firstRead) {
    // The gas mixture of a calibration is named by its first chromatogram:
    // when that one cannot be read, say so rather than blame the mixture.
    LastErrorText = firstUnreadable;
    if (firstHold) NoteOperationChromHeld(OperationChromPath(kind, 0), *firstHold);
    AddErrorBits(kErrorBitChromFile, kErrorBitChromFile);
    return false;
  }
  return true;
}

// The failures of a gas-mixture file: each sets LastErrorText and gives false.
bool MixNotNamed() {
  LastErrorText = W("Не задан файл поверочной газовой смеси");
  return false;
}
bool MixNotFound(const std::string& path) {
  LastErrorText = W("Не найден файл поверочной газовой смеси ") + MessagePath(path);
  return false;
}
bool MixNotRead(const std::string& path) {
  LastErrorText = W(MixFileTooLarge() ? "Слишком большой файл поверочной газовой смеси "
                                      : "Ошибка чтения файла поверочной газовой смеси ") +
                  MessagePath(path);
  return false;
}

// Reads one gas mixture named by a setting (no error bits): empty, missing
// and unreadable files fail with their messages.
bool LoadNamedMixture(const std::string& path, TYPE_DATA_MIX_DLL* mix) {
  if (path.empty()) return MixNotNamed();
  if (!FileExists(path)) return MixNotFound(path);
  if (!ReadMixture(path, *mix)) return MixNotRead(path);
  return true;
}

// The gas mixtures of the operation.
bool LoadMixtures(TYPE_DATA_ALL_DLL* record, TOperationKind kind, const FirstPass& first) {
  const SYSSTATE_CHROM* s = CurrentChromState;
  const bool control8 = kind == TOperationKind::op_CONTROL && CurrentMethodIndex() == 8;
  const bool grad = kind == TOperationKind::op_GRAD && CurrentMethodIn({2, 3, 4, 5, 9});
  if (kind == TOperationKind::op_GRAD || kind == TOperationKind::op_ACCURACY || control8) MixFileName.clear();
  std::string path;
  if (kind == TOperationKind::op_ACCURACY || control8) {
    path = s ? StoredPath(kind == TOperationKind::op_ACCURACY ? s->ControlFile : s->Control2File) : std::string();
    if (path.empty()) return MixNotNamed();
    if (!FileExists(path)) return MixNotFound(path);
  } else if (grad) {
    const bool mixFileOn = s != nullptr && s->MixFileOn != 0;
    const std::string fallback = s ? StoredPath(s->MixFile) : std::string();
    path = Cp1251ToUtf8(first.firstMixFile);
    if (path.empty() && mixFileOn) path = fallback;
    if (path.empty()) {
      AddErrorBits(kErrorBitMixFile, kErrorBitMixFile);
      return MixNotNamed();
    }
    if (!FileExists(path) && mixFileOn) {
      path = fallback;
      if (!FileExists(path)) {
        AddErrorBits(kErrorBitMixFile, kErrorBitMixFile);
        return MixNotFound(path);
      }
    }
  }
  if (!path.empty()) {
    MixFileName = path;
    if (!ReadMixture(path, *record->MixData1)) {
      AddErrorBits(kErrorBitMixFile, kErrorBitMixFile);
      return MixNotRead(path);
    }
  }
  if (kind == TOperationKind::op_CONTROL && CurrentMethodIn({3, 4, 5})) {
    const std::string mix1 = s ? StoredPath(s->Mix1File) : std::string();
    const std::string mix2 = s ? StoredPath(s->Mix2File) : std::string();
    if (mix1.empty() || mix2.empty()) return MixNotNamed();
    for (const std::string* p : {&mix1, &mix2}) {
      if (!FileExists(*p)) return MixNotFound(*p);
    }
    return LoadNamedMixture(mix1, record->MixData1) && LoadNamedMixture(mix2, record->MixData2);
  }
  if (kind == TOperationKind::op_STABGRAD) {
    return LoadNamedMixture(s ? StoredPath(s->StabMixFile) : std::string(), record->MixData1);
  }
  return true;
}

}  // namespace

char (*SynonymTable())[kSynonymSize] {
  static char table[kLibCount][kSynonymSize];
  for (int k = 0; k < kLibCount; ++k) {
    SetFieldText(table[k], k < static_cast<int>(SynonymList.size()) ? std::string_view(SynonymList[k]).substr(0, 24)
                                                                       : std::string_view());
  }
  return table;
}

bool PrepareDataAllDll(TYPE_DATA_ALL_DLL* record, TOperationKind kind) {
  ClearWaterWriteBackFailure();
  FillSettings(record, kind);
  const int waterEntry = ReferenceEntryNamed(record, W("Вода"));
  const int n = std::min(OperationChromCount(kind), kAnalysisTimes);
  FirstPass first;
  if (!RunFirstPass(kind, n, first)) return Fail();
  if (!LoadMixtures(record, kind, first)) return Fail();
  record->StreamIn->Clear();
  HeaderTexts texts;
  for (int i = 0; i < n; ++i) {
    if (!BuildInputRecord(record, kind, i, waterEntry, texts)) return Fail();
  }
  // A chromatogram the first pass could not read and the second could was
  // never checked for its methane and gas mixture: the operation cannot
  // stand on it, and says that the file could not be read.
  if (first.laterIndex >= 0) {
    LastErrorText = first.laterUnreadable;
    if (first.laterHold) NoteOperationChromHeld(OperationChromPath(kind, first.laterIndex), *first.laterHold);
    AddErrorBits(kErrorBitChromFile, kErrorBitChromFile);
    return Fail();
  }
  for (int i = 1; i < InputRecordCount(record); ++i) OrderLikeFirstRecord(record, i);
  SetFieldText(record->Sample, texts.sample);
  SetFieldText(record->Place, texts.place);
  SetFieldText(record->Condition3, texts.condition3);
  SetFieldText(record->Condition4, texts.condition4);
  record->NumPasport = texts.numPasport;
  record->NumPasportChrom = texts.numPasportChrom;
  if (!CheckComponents(record, kind) || !CheckMixConcentrations(record, kind) ||
      !CheckSumOfFractions(record, kind)) {
    return Fail();
  }
  CorrectNitrogenForAir(record);
  AppendExtraComponents(record);
  if (!CheckMainComponent(record, kind)) return Fail();
  // Every check words its message before it looks; a check that passes
  // leaves that text behind. A prepared operation has no error to report
  // (the automatic run stores this text in the data system's block).
  LastErrorText.clear();
  return true;
}

}  // namespace vestra
