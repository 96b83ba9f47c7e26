// Natural-gas chromatograms that М-МВИ-268-13 computes, as chromsim
// descriptions, for the tests that run the main program.
#pragma once

#include <sstream>
#include <string>
#include <utility>

namespace vestra {

struct Chrom {
  std::string time = "13.12.2026 12:00:00";
  int model = 3;
  int grad = 0;
  int version = 14;
  double ethane = 3.1;
  std::string parallel1{};
  int calculated = 0;
  std::string unknownComp{};  // a component the reference data do not know
  int gasType = 9;            // 9 natural gas, 8 associated petroleum gas
  std::string mixFile = "mix.grd";  // the gas-mixture file its result names
};

inline std::string Num(double v) {
  std::ostringstream s;
  s.precision(6);
  s << v;
  std::string t = s.str();
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

// A natural-gas chromatogram that М-МВИ-268-13 computes.
inline std::string Describe(const Chrom& c) {
  const std::pair<const char*, double> comps[] = {
      {"Метан", 96.2 - c.ethane}, {"Этан", c.ethane}, {"Пропан", 1.5}, {"н-Бутан", 0.5},
      {"2-Метилпропан", 0.6},    {"Азот", 1.0},      {"Диоксид углерода", 0.6}};
  std::string t = "bVersion=" + std::to_string(c.version) + "\nszSignature=Corvanix V 1.0\nbModel=" +
                  std::to_string(c.model) + "\ndtAnalysis=" + c.time +
                  "\ndtSampling=13.12.2026 08:00:00\nszSample=Газ природный\nszPlace=ГРС\nszOperator=Иванова\n"
                  "bGrad=" + std::to_string(c.grad) + "\nbCalculated=" + std::to_string(c.calculated) + "\n";
  if (!c.parallel1.empty()) t += "szParallel1=" + c.parallel1 + "\n";
  t += "[components]\n";
  for (const auto& [name, conc] : comps) t += std::string(name) + "; " + Num(conc) + "; 1000; 100; 0\n";
  if (!c.unknownComp.empty()) t += c.unknownComp + "; 0,1; 1000; 100; 0\n";
  t += "[result]\nbCalcGroup=2\nbGasType=" + std::to_string(c.gasType) + "\niMainBlock=0\nszMixFile=" + c.mixFile +
       "\n";
  for (const auto& [name, conc] : comps) {
    t += "[calibration]\nszName=" + std::string(name) + "\ndCoef[0]=" + Num(conc / 1000) + "; 0\n";
    for (int j = 0; j < 3; ++j) t += "point=1000; 100; " + Num(conc) + "; 0; p" + std::to_string(j) + "\n";
  }
  return t + "[signal]\nchannels=1\npoints=100\n";
}

}  // namespace vestra
