#include "calclib/core/gasprops.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vestra {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
constexpr double kAirZ[3] = {0.99941, 0.99958, 0.99963};
constexpr int kMeteringCelsius[3] = {0, 15, 20};

int ClampMetering(int mesurTemp) { return mesurTemp < 0 ? 0 : (mesurTemp > 2 ? 2 : mesurTemp); }

// a / b, or no value when b is 0 (or either is no value).
double Ratio(double a, double b) { return b == 0 ? kNoValue : a / b; }

// √v, or no value for a negative v.
double Root(double v) { return v < 0 ? kNoValue : std::sqrt(v); }

double Square(double v) { return v * v; }

// W √((u_H / H)² + (u_d / 2d)²), the spread of a Wobbe index W = H / √d.
double WobbeSpread(double W, double uH, double H, double ud, double d) {
  return W * Root(Square(Ratio(uH, H)) + Square(Ratio(ud, 2 * d)));
}

}  // namespace

ComponentGasData ComponentGasDataAt(const TYPE_COMP_PROPERTY& entry, int fireTemp, int mesurTemp) {
  const TYPE_COMP_TEMP metering = entry.Temp[ClampMetering(mesurTemp)];
  ComponentGasData d;
  d.M = entry.MolarMass;
  d.Z = metering.Z;
  d.s = metering.SumFactor;
  if (fireTemp >= 3) {
    d.Hs = entry.Hs25;
    d.Hi = entry.Hi25;
  } else {
    const TYPE_COMP_TEMP combustion = entry.Temp[ClampMetering(fireTemp)];
    d.Hs = combustion.Hs;
    d.Hi = combustion.Hi;
  }
  return d;
}

int MeteringCelsius(int mesurTemp) { return kMeteringCelsius[ClampMetering(mesurTemp)]; }

double AirCompressibility(int mesurTemp) { return kAirZ[ClampMetering(mesurTemp)]; }

double IdealMolarDensity(int mesurTemp) {
  return kReferencePressure / ((MeteringCelsius(mesurTemp) + kZeroCelsiusKelvin) * kMolarGasConstant);
}

double ComponentDataUncertainty(int entry) {
  if (entry == 0 || entry == 1) return 0.1;
  if (entry == 2) return 0.2;
  return 0.3;
}

GasProperties ComputeGasProperties(std::span<const ComponentGasData> comp,
                                   std::span<const double> x, int mesurTemp) {
  GasProperties g;
  const std::size_t n = std::min(comp.size(), x.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double y = x[i] / 100;
    g.M += y * comp[i].M;
    g.b += y * comp[i].s;
    g.Hs += y * comp[i].Hs;
    g.Hi += y * comp[i].Hi;
  }
  g.Z = 1 - g.b * g.b;
  g.Hsm = Ratio(g.Hs, g.M);
  g.Him = Ratio(g.Hi, g.M);
  g.f = IdealMolarDensity(mesurTemp);
  g.Hsv = g.Hs * g.f;
  g.Hiv = g.Hi * g.f;
  g.Hsvr = Ratio(g.Hsv, g.Z);
  g.Hivr = Ratio(g.Hiv, g.Z);
  g.d = g.M * kInverseAirMolarMass;
  g.rho = g.M * g.f;
  g.dr = Ratio(g.d * AirCompressibility(mesurTemp), g.Z);
  g.rhor = Ratio(g.rho, g.Z);
  const double rootD = Root(g.d);
  const double rootDr = Root(g.dr);
  g.Ws = Ratio(g.Hsv, rootD);
  g.Wi = Ratio(g.Hiv, rootD);
  g.Wsr = Ratio(g.Hsvr, rootDr);
  g.Wir = Ratio(g.Hivr, rootDr);
  return g;
}

ConvergenceValues ComputeConvergence(std::span<const ComponentGasData> comp,
                                     std::span<const double> dx,
                                     const PropertyReference& ref,
                                     const GasProperties& gas) {
  double sM = 0, sHs = 0, sHi = 0;
  const std::size_t n = std::min(comp.size(), dx.size());
  for (std::size_t i = 0; i < n; ++i) {
    sM += Square((comp[i].M - ref.M) * dx[i]);
    sHs += Square((comp[i].Hs - ref.Hs) * dx[i]);
    sHi += Square((comp[i].Hi - ref.Hi) * dx[i]);
  }
  ConvergenceValues c;
  c.dM = std::sqrt(sM);
  c.dHs = std::sqrt(sHs);
  c.dHi = std::sqrt(sHi);
  c.dd = c.dM * kInverseAirMolarMass;
  c.drho = c.dM * gas.f;
  c.dHsm = Ratio(c.dHs, gas.M);
  c.dHim = Ratio(c.dHi, gas.M);
  c.dHsv = c.dHs * gas.f;
  c.dHiv = c.dHi * gas.f;
  c.dWs = WobbeSpread(gas.Ws, c.dHsv, gas.Hsv, c.dd, gas.d);
  c.dWi = WobbeSpread(gas.Wi, c.dHiv, gas.Hiv, c.dd, gas.d);
  c.dWsr = WobbeSpread(gas.Wsr, c.dHsv, gas.Hsvr, c.dd, gas.dr);
  c.dWir = WobbeSpread(gas.Wir, c.dHiv, gas.Hivr, c.dd, gas.dr);
  return c;
}

namespace {

// Whether a position contributes, and its q = (expanded uncertainty of the
// mole fraction, %) / 100.
struct Contribution {
  bool contributes = false;
  double q = 0;
};

// Whether a mole fraction lies outside its range; a negative one always does.
bool OutsideRange(double v, const UncertaintyComponent& c) {
  return v < 0 || v < c.low || v > c.high;
}

// First pass: judges position c, naming it in `r`; returns its contribution.
Contribution FirstPassStep(const UncertaintyComponent& c, UncertaintyResult& r) {
  switch (c.kind) {
    case NormKind::NoNorms:
      r.noNorms.push_back(c.name);
      r.stopped = true;
      return {};
    case NormKind::Added:
      if (c.addedUncert == 0) {
        if (c.hasRow) r.noUncert.push_back(c.name);
        return {};
      }
      return {true, c.addedUncert / 100};
    case NormKind::Normed:
      break;
  }
  if (OutsideRange(c.x, c)) {
    if (c.x != 0) {
      r.outOfRange.push_back(c.name);
      r.stopped = true;
    }
    return {};
  }
  return {true, c.u / 100};
}

// Molar-mass pass: the contribution of position c, judged by its plain mean;
// sets `stop` when the position forbids the uncertainty.
Contribution MassPassStep(const UncertaintyComponent& c, const UncertaintyRules& rules, bool& stop) {
  switch (c.kind) {
    case NormKind::NoNorms:
      stop = true;
      return {};
    case NormKind::Added:
      if (c.addedUncert == 0) return {};
      return {true, c.addedUncert / 100};
    case NormKind::Normed:
      break;
  }
  const double m = c.meanConc;
  if (!OutsideRange(m, c)) return {true, c.u / 100};
  if (m == 0) return {};
  const bool trace = rules.traceRule && m > 0 && m <= c.high && m <= kTraceMoleFraction;
  if (!trace) stop = true;
  return {};
}

}  // namespace

UncertaintyResult ComputeUncertainty(std::span<const UncertaintyComponent> comps,
                                     const PropertyReference& ref,
                                     const UncertaintyRules& rules) {
  UncertaintyResult r;
  double As = 0, Ai = 0, Bs = 0, Bi = 0;
  for (const UncertaintyComponent& c : comps) {
    const Contribution k = FirstPassStep(c, r);
    if (!k.contributes) continue;
    const double q2 = k.q * k.q;
    const double y = c.x / 100;
    As += q2 * Square(c.data.Hs - ref.Hs);
    Ai += q2 * Square(c.data.Hi - ref.Hi);
    Bs += y * y * Square(c.c / 100 * c.data.Hs);
    Bi += y * y * Square(c.c / 100 * c.data.Hi);
  }
  r.UHs = std::sqrt(As + Bs);
  r.UHi = std::sqrt(Ai + Bi);

  bool stop = r.stopped;
  double C = 0;
  for (const UncertaintyComponent& c : comps) {
    const Contribution k = MassPassStep(c, rules, stop);
    if (k.contributes) C += k.q * k.q * Square(c.data.M - ref.M);
  }
  r.massStopped = stop;
  r.UM = std::sqrt(C);
  return r;
}

PropertyColumn EmptyColumn() {
  PropertyColumn col;
  col.fill(kNoValue);
  return col;
}

PropertyColumn ValueColumn(const GasProperties& g) {
  const double k = kKcalPerMJ;
  return {g.M,   g.Z,   g.Hs,  g.Hi,  g.Hsm,  g.Him,  g.Hsv,  g.Hiv,  g.d,      g.rho,    g.Ws,
          g.Wi,  g.Hs,  g.Hi,  g.Hsm, g.Him,  g.Hsvr, g.Hivr, g.dr,   g.rhor,   g.Wsr,    g.Wir,
          g.Hsv * k, g.Hiv * k, g.Ws * k, g.Wi * k, g.Hsvr * k, g.Hivr * k, g.Wsr * k, g.Wir * k};
}

PropertyColumn ConvergenceColumn(const ConvergenceValues& c) {
  const double k = kKcalPerMJ;
  return {c.dM,   kNoValue, c.dHs,  c.dHi,  c.dHsm, c.dHim,  c.dHsv,   c.dHiv,   c.dd,      c.drho,   c.dWs,
          c.dWi,  c.dHs,    c.dHi,  c.dHsm, c.dHim, c.dHsv,  c.dHiv,   c.dd,     c.drho,    c.dWsr,   c.dWir,
          c.dHsv * k, c.dHiv * k, c.dWs * k, c.dWi * k, c.dHsv * k, c.dHiv * k, c.dWsr * k, c.dWir * k};
}

PropertyUncertainties DeriveUncertainties(const GasProperties& g, double UHs, double UHi, double UM) {
  PropertyUncertainties u;
  u.UHs = UHs;
  u.UHi = UHi;
  const double rs = Ratio(UHs, g.Hs);
  const double ri = Ratio(UHi, g.Hi);
  u.UHsm = g.Hsm * rs;
  u.UHim = g.Him * ri;
  u.UHsv = g.Hsv * rs;
  u.UHiv = g.Hiv * ri;
  u.UHsvr = g.Hsvr * rs;
  u.UHivr = g.Hivr * ri;
  u.UM = UM;
  u.Urho = UM * g.f;
  u.Ud = g.d * Ratio(u.Urho, g.rho);
  u.Udr = g.dr * Ratio(u.Urho, g.rhor);
  u.UWs = WobbeSpread(g.Ws, u.UHsv, g.Hsv, u.Ud, g.d);
  u.UWi = WobbeSpread(g.Wi, u.UHiv, g.Hiv, u.Ud, g.d);
  u.UWsr = WobbeSpread(g.Wsr, u.UHsvr, g.Hsvr, u.Udr, g.dr);
  u.UWir = WobbeSpread(g.Wir, u.UHivr, g.Hivr, u.Udr, g.dr);
  return u;
}

PropertyColumn UncertaintyColumn(const GasProperties& gas, const UncertaintyResult& r) {
  PropertyColumn col = EmptyColumn();
  if (r.stopped) return col;
  const PropertyUncertainties u = DeriveUncertainties(gas, r.UHs, r.UHi, r.UM);
  const double k = kKcalPerMJ;
  col[kRowIdealMolFireHigh] = col[kRowRealMolFireHigh] = u.UHs;
  col[kRowIdealMolFireLow] = col[kRowRealMolFireLow] = u.UHi;
  col[kRowIdealMasFireHigh] = col[kRowRealMasFireHigh] = u.UHsm;
  col[kRowIdealMasFireLow] = col[kRowRealMasFireLow] = u.UHim;
  col[kRowIdealVolFireHigh] = u.UHsv;
  col[kRowIdealVolFireLow] = u.UHiv;
  col[kRowRealVolFireHigh] = u.UHsvr;
  col[kRowRealVolFireLow] = u.UHivr;
  col[kRowKcalIdealVolFireHigh] = u.UHsv * k;
  col[kRowKcalIdealVolFireLow] = u.UHiv * k;
  col[kRowKcalRealVolFireHigh] = u.UHsvr * k;
  col[kRowKcalRealVolFireLow] = u.UHivr * k;
  if (r.massStopped) return col;
  col[kRowMolMass] = u.UM;
  col[kRowIdealDensity] = col[kRowRealDensity] = u.Urho;
  col[kRowIdealRelDensity] = u.Ud;
  col[kRowRealRelDensity] = u.Udr;
  col[kRowIdealWobbeHigh] = u.UWs;
  col[kRowIdealWobbeLow] = u.UWi;
  col[kRowRealWobbeHigh] = u.UWsr;
  col[kRowRealWobbeLow] = u.UWir;
  col[kRowKcalIdealWobbeHigh] = u.UWs * k;
  col[kRowKcalIdealWobbeLow] = u.UWi * k;
  col[kRowKcalRealWobbeHigh] = u.UWsr * k;
  col[kRowKcalRealWobbeLow] = u.UWir * k;
  return col;
}

}  // namespace vestra
