// A work record for the quality and acceptability controls, built by hand:
// the listed components in every analysis record, the reference table with
// the start-up row patch of methods 8 and 9, and a verification gas mixture
// whose position i holds component i. Result bytes are read back at fixed
// offsets.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calclib/core/comptable.h"
#include "common/compprop.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/memstream.h"
#include "common/packed.h"
#include "common/workrecord.h"

namespace controltest {

// Description of one component of a test fixture.
struct ComponentDescription {
  const char* name;   // reference-table name, UTF-8
  double x0;          // analysis 1, mole % (Conc and ConcNorm)
  double x1;          // analysis 2
  double cert = 0;    // certified value of the mixture
  int32_t grad0 = 3;  // calibration points in analysis 1
  int32_t grad1 = 3;  // in analysis 2
  double error = 0;   // certified error of the mixture
};

// Row36 after the start-up patch for methods 8 and 9 (all others 0).
inline void PatchRow36(std::array<TYPE_COMP_PROPERTY, kLibCount>& table, TMethodType method) {
  static const std::vector<const char*> rows76 = {
      "Метан", "Этан", "Пропан", "2-Метилпропан", "н-Бутан", "2-Метилбутан", "н-Пентан",
      "н-Гексан", "н-Гептан", "Диоксид углерода", "Сульфид водорода", "Азот", "Кислород", "Вода"};
  static const std::vector<const char*> rows15152 = {
      "Метан", "Этан", "Пропан", "2-Метилпропан", "н-Бутан", "Этилен", "Пропилен", "Ацетилен",
      "Водород", "Монооксид углерода", "Кислород", "Диоксид углерода"};
  const std::vector<const char*>* rows = nullptr;
  if (method == TMethodType::mt_76) rows = &rows76;
  if (method == TMethodType::mt_15152) rows = &rows15152;
  if (rows == nullptr) return;
  for (auto& e : table) e.Row36 = 0;
  for (std::size_t r = 0; r < rows->size(); ++r) {
    for (auto& e : table) {
      if (vestra::FieldText(e.Name) == vestra::W((*rows)[r])) e.Row36 = static_cast<uint8_t>(r + 1);
    }
  }
}

class ControlWork {
 public:
  ControlWork(TMethodType method, const std::vector<ComponentDescription>& comps, int records = 2) {
    std::memcpy(table.data(), vestra::kComponentTable, sizeof(TYPE_COMP_PROPERTY) * kLibCount);
    PatchRow36(table, method);
    recs.assign(static_cast<std::size_t>(records), TYPE_DATA_CHROM_DLL{});
    for (auto& rec : recs) {
      rec.CompCount = static_cast<int32_t>(comps.size());
      rec.MethaneIndex = -10;
    }
    mix.MixCount = static_cast<int32_t>(comps.size());
    for (std::size_t i = 0; i < comps.size(); ++i) {
      const ComponentDescription& c = comps[i];
      for (std::size_t k = 0; k < recs.size(); ++k) {
        auto& rec = recs[k];
        vestra::SetFieldText(rec.CompName[i], vestra::W(c.name));
        double x = k == 0 ? c.x0 : c.x1;
        rec.Conc[i] = x;
        rec.ConcNorm[i] = x;
        rec.GradCount[i] = k == 0 ? c.grad0 : c.grad1;
      }
      vestra::SetFieldText(mix.MixName[i], vestra::W(c.name));
      mix.MixConc[i] = c.cert;
      mix.MixError[i] = c.error;
      work.MixIndex[i] = static_cast<int32_t>(i);
      work.LibIndex[i] = EntryOf(c.name);
    }
    work.NumDigit = 4;
    work.LibCount = kLibCount;
    work.CompProperty = table.data();
    work.MixData1 = &mix;
    work.StreamIn = &in;
    work.StreamOut = &out;
  }

  static int32_t EntryOf(const char* name) {
    for (int e = 0; e < kLibCount; ++e) {
      if (vestra::FieldText(vestra::kComponentTable[e].Name) == vestra::W(name)) return e;
    }
    return -1;
  }

  // Writes the analysis records into the input stream and runs `op` on the
  // work record.
  template <typename Op>
  void Run(Op op) {
    in.Clear();
    for (const auto& rec : recs) in.WriteRecord(rec);
    op(&work);
  }

  std::string Text(std::size_t off, std::size_t size) const {
    if (off + size > out.Size()) return "<past the end>";
    return vestra::Cp1251ToUtf8(
        vestra::FieldText(reinterpret_cast<const char*>(out.Memory()) + off, size));
  }
  uint8_t Byte(std::size_t off) const { return off < out.Size() ? out.Memory()[off] : 0xEE; }
  int32_t Int(std::size_t off) const { return vestra::LoadAt<int32_t>(out.Memory(), off); }

  std::array<TYPE_COMP_PROPERTY, kLibCount> table{};
  std::vector<TYPE_DATA_CHROM_DLL> recs;
  TYPE_DATA_MIX_DLL mix{};
  vestra::MemoryStream in, out;
  TYPE_DATA_ALL_DLL work{};
};

}  // namespace controltest
