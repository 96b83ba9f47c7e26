// The header fields of a result that the drivers fill in around the
// library's results: program version, operator, comment, the operation's
// chromatograms, sample and place, gas-mixture file names. Each function takes
// any result header that has the fields it fills.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/workrecord.h"
#include "engine/globals.h"
#include "engine/pathnames.h"
#include "engine/operationchroms.h"
#include "engine/shellglobals.h"

namespace vestra {

// The program version, the operator and the settings' comment `memo`.
template <typename Header>
void FillCommon(Header& h, const char* memo, std::size_t memoSize) {
  SetFieldText(h.szVersionProgram, ProgramVersionText);
  SetFieldText(h.szNameMan, OperatorName);
  SetFieldText(h.szComment, FieldText(memo, memoSize));
}

// Chromatogram i of the operation: its path as stored (Windows-1251) and its
// analysis date-time (0 when it cannot be read).
struct ChromRef {
  std::string stored;
  double analysis = 0;
  bool read = false;
  bool noParallel = false;  // szParallel1 empty
};

ChromRef ChromOf(TOperationKind kind, int i);

// Paths and date-times of the operation's chromatograms, as many as the
// header has room for. True when the first one was read and has no parallel
// names yet.
template <typename Header>
bool FillChroms(Header& h, TOperationKind kind) {
  constexpr int room = static_cast<int>(std::extent_v<decltype(Header::szNameFileChrom)>);
  const int n = std::clamp(OperationChromCount(kind), 0, room);
  bool noParallel = false;
  for (int i = 0; i < n; ++i) {
    const ChromRef c = ChromOf(kind, i);
    if (c.stored.empty()) continue;
    SetFieldText(h.szNameFileChrom[i], c.stored);
    h.dtDateTimeChrom[i] = c.analysis;
    if (i == 0 && c.read && c.noParallel) noParallel = true;
  }
  return noParallel;
}

// The sample and the sampling place of the work record, with their labels.
template <typename Header>
void FillSampleAndPlace(Header& h, const TYPE_DATA_ALL_DLL& work) {
  if (work.Sample[0] != 0) SetFieldText(h.szChromComment, (W("Проба: ") + FieldText(work.Sample)).substr(0, 234));
  if (work.Place[0] != 0) SetFieldText(h.szPlace, W("Место отбора: ") + FieldText(work.Place));
}

// File name, without folder, of the gas mixture that the preparation loaded.
std::string LoadedMixName();

// File name, without folder, of a gas-mixture file of the settings.
template <std::size_t N>
std::string SettingMixName(const char (&field)[N]) { return FileNameOfPath(FieldText(field)); }

}  // namespace vestra
