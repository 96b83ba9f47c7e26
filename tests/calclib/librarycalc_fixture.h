// A work record for the library calculations: a copy of the reference table
// (with the Row36 bytes that the main program sets for methods 8 and 9),
// analyses given as component names and mole fractions, and readers of the
// result at the offsets a calculation result has.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "calclib/core/comptable.h"
#include "common/calcreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/memstream.h"
#include "common/packed.h"
#include "common/workrecord.h"

namespace calctest {

// Row36 after the start-up patch of method 8 or 9 (all other entries 0).
inline void PatchRow36(std::array<TYPE_COMP_PROPERTY, kLibCount>& table, TMethodType method) {
  std::vector<const char*> names;
  if (method == TMethodType::mt_76)
    names = {"Метан", "Этан", "Пропан", "2-Метилпропан", "н-Бутан", "2-Метилбутан", "н-Пентан",
             "н-Гексан", "н-Гептан", "Диоксид углерода", "Сульфид водорода", "Азот", "Кислород", "Вода"};
  else if (method == TMethodType::mt_15152)
    names = {"Метан", "Этан", "Пропан", "2-Метилпропан", "н-Бутан", "Этилен", "Пропилен", "Ацетилен",
             "Водород", "Монооксид углерода", "Кислород", "Диоксид углерода"};
  else
    return;
  for (auto& e : table) e.Row36 = 0;
  for (std::size_t r = 0; r < names.size(); ++r)
    for (auto& e : table)
      if (vestra::FieldText(e.Name) == vestra::W(names[r])) e.Row36 = static_cast<uint8_t>(r + 1);
}

inline int EntryOf(const char* nameUtf8) {
  for (int e = 0; e < kLibCount; ++e)
    if (vestra::FieldText(vestra::kComponentTable[e].Name) == vestra::W(nameUtf8)) return e;
  return -1;
}

// Description of one analysis of a test fixture.
struct AnalysisDescription {
  std::vector<double> conc;          // per component position, %
  std::vector<double> addedUncert;   // per appended component, %
};

class CalcFixture {
 public:
  explicit CalcFixture(TMethodType method) {
    for (int e = 0; e < kLibCount; ++e) table_[static_cast<std::size_t>(e)] = vestra::kComponentTable[e];
    PatchRow36(table_, method);
    work.CompProperty = table_.data();
    work.StreamIn = &in;
    work.StreamOut = &out;
    work.NumDigit = 4;
    work.FireTemp = 3;   // 25 °C
    work.MesurTemp = 2;  // 20 °C
    work.MainCompIndex = -1;
    work.PosH2S = work.PosH2O = work.PosO2 = work.PosCH3SH = work.PosCO2 = work.PosN2 = -1;
  }

  // Components (UTF-8 names), the last `added` of them appended.
  void Components(const std::vector<const char*>& names, int added = 0) {
    names_ = names;
    added_ = added;
    for (std::size_t i = 0; i < names.size(); ++i) work.LibIndex[i] = EntryOf(names[i]);
  }

  // Writes the analyses into the input stream (Conc and ConcNorm alike).
  void Analyses(const std::vector<AnalysisDescription>& analyses, int methaneIndex = -1) {
    in.Clear();
    for (const AnalysisDescription& a : analyses) {
      TYPE_DATA_CHROM_DLL rec{};
      rec.CompCount = static_cast<int32_t>(names_.size());
      rec.AddedCount = added_;
      rec.MethaneIndex = methaneIndex;
      for (std::size_t i = 0; i < names_.size(); ++i) {
        vestra::SetFieldText(rec.CompName[i], vestra::W(names_[i]));
        rec.Conc[i] = rec.ConcNorm[i] = i < a.conc.size() ? a.conc[i] : 0;
      }
      for (std::size_t k = 0; k < a.addedUncert.size() && k < 10; ++k) rec.AddedUncert[k] = a.addedUncert[k];
      in.WriteRecord(rec);
    }
  }

  // ---- result readers (header of `headerSize` bytes, 177-byte lines) ----
  std::size_t headerSize = 5684;

  std::string Text(std::size_t offset, std::size_t size) const {
    if (offset + size > out.Size()) return "<outside>";
    return vestra::Cp1251ToUtf8(vestra::FieldText(reinterpret_cast<const char*>(out.Memory()) + offset, size));
  }
  uint8_t Byte(std::size_t offset) const { return offset < out.Size() ? out.Memory()[offset] : 0xEE; }

  std::size_t LineAt(int i) const { return headerSize + 177 * static_cast<std::size_t>(i); }
  std::string LineText(int i, std::size_t field) const { return Text(LineAt(i) + field, field == 0 ? 25 : 15); }
  uint8_t LineFlag(int i, std::size_t field) const { return Byte(LineAt(i) + field); }

  std::size_t ParamAt() const { return headerSize + 177 * names_.size(); }
  std::string Cell(int row, int cell) const { return Text(ParamAt() + 61 * row + 15 * cell, 15); }
  std::string KcalCell(int row, int cell) const { return Text(ParamAt() + 1342 + 2 + 61 * row + 15 * cell, 15); }

  std::string CalcMessage(int slot) const { return Text(1963 + 300 * static_cast<std::size_t>(slot), 300); }
  std::string PropMessage(int slot) const {
    return Text((headerSize == 5683 ? 4680 : 4681) + 300 * static_cast<std::size_t>(slot), 300);
  }

  vestra::MemoryStream in, out;
  TYPE_DATA_ALL_DLL work{};

 private:
  std::array<TYPE_COMP_PROPERTY, kLibCount> table_{};
  std::vector<const char*> names_;
  int added_ = 0;
};

// Field offsets of a component line.
enum LineField : std::size_t {
  kName = 0, kBegin1 = 25, kBegin2 = 40, kConc = 55, kExpandError = 70, kFlagNormConc = 85,
  kDivergence = 86, kNormDivergence = 101, kFlagNormDivergence = 116, kConcMol = 117,
  kConcVol = 132, kConcMas = 147, kMassGramm = 162,
};

}  // namespace calctest
