// One gas as chromsim-made chromatograms and the gas-mixture file that
// calibrates them: the tests that run the drivers, the hand-over and the
// programs build their analyses here, so a chromatogram of a gas is written
// the same way everywhere.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/mixfile.h"
#include "tools/chromsim/chromdesc.h"

namespace testsupport {

// A component of the gas: its name and mole fraction as the description
// writes them ("92,2"), and the calibration coefficient by area.
struct GasComp {
  std::string name;
  std::string conc;
  std::string coef = "0,001";
};

// A chromatogram of the gas, calibrated on `mix` with `points` points a
// component (named pointPrefix0, pointPrefix1, ...); `header` adds fields to
// the description's header. Natural gas (type 9) names methane its main
// component.
struct GasChrom {
  std::vector<GasComp> gas;
  std::string analysed = "13.12.2026 09:30:00";
  int gasType = 9;
  int points = 3;
  std::string mix;
  std::string sample = "Газ с куста";
  std::string pointPrefix = "g";
  std::string header;
};

inline std::string DescribeGasChrom(const GasChrom& c) {
  std::string t = c.header + "bModel=3\ndtAnalysis=" + c.analysed + "\ndtSampling=13.12.2026 08:00:00\nszSample=" +
                  c.sample + "\nszPlace=Куст 5\nszOperator=Иванов\n[components]\n";
  for (const GasComp& g : c.gas) t += g.name + "; " + g.conc + "; 1000; 100; 0\n";
  t += "[result]\nbCalcGroup=2\nbGasType=" + std::to_string(c.gasType) + "\nszMixFile=" + c.mix + "\n";
  if (c.gasType == 9) t += "iMainBlock=0\n";  // methane is the main component of natural gas
  for (const GasComp& g : c.gas) {
    t += "[calibration]\nszName=" + g.name + "\ndCoef[0]=" + g.coef + "; 0\n";
    for (int j = 0; j < c.points; ++j)
      t += "point=1000; 100; " + g.conc + "; 0; " + c.pointPrefix + std::to_string(j) + "\n";
  }
  return t;
}

// The gas-mixture file "ПГС-1" of the gas (molar %, error 0.1 each).
inline void WriteGasMixture(const std::string& path, const std::vector<GasComp>& gas) {
  MIX_FILE_HEADER h{};
  h.bVersion = 10;
  vestra::SetFieldText(h.szSignature, "Corvanix V");
  h.iRecOffset = sizeof h;
  h.iRecSize = sizeof(MIX_FILE_RECORD);
  vestra::SetFieldText(h.szMixName, vestra::Utf8ToCp1251("ПГС-1"));
  h.iMixCount = static_cast<int32_t>(gas.size());
  h.bUnit = 15;
  std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
  for (const GasComp& g : gas) {
    MIX_FILE_RECORD r{};
    vestra::SetFieldText(r.szName, vestra::Utf8ToCp1251(g.name));
    std::string conc = g.conc;
    std::replace(conc.begin(), conc.end(), ',', '.');
    double value = 0;
    const auto parsed = std::from_chars(conc.data(), conc.data() + conc.size(), value);
    EXPECT_TRUE(parsed.ec == std::errc() && parsed.ptr == conc.data() + conc.size()) << g.conc;
    r.dConc = value;
    r.dError = 0.1;
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  ASSERT_TRUE(vestra::chromsim::WriteWholeFile(path, bytes.data(), bytes.size()));
}

}  // namespace testsupport
