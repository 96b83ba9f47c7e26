/*
 * Derives the physical properties of a gas from component mole fractions and reference data,
 * together with their convergence and expanded uncertainties. ComponentGasDataAt picks a
 * component's values at clamped temperature indices. ComputeGasProperties sums fraction-weighted
 * values into a GasProperties whose volume, density and Wobbe values build on one another.
 * ComputeConvergence and ComputeUncertainty propagate per-position deviations from a
 * PropertyReference. ValueColumn, ConvergenceColumn and UncertaintyColumn lay the results out as
 * PropertyColumn rows, with kNoValue where nothing applies.
 */
#include "calclib/core/gasprops.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calclib/core/guardedmath.h"

namespace vestra {

namespace {

constexpr double kAirZ[3] = {0.99941, 0.99958, 0.99963};
constexpr int kMeteringCelsius[3] = {0, 15, 20};

// Maps any index into 0..2 so the three-entry arrays here are never read out of bounds; for
// example 5 becomes 2 and -1 becomes 0.
int ClampMetering(int mesurTemp) { return mesurTemp < 0 ? 0 : (mesurTemp > 2 ? 2 : mesurTemp); }

}  // namespace

// Adds the relative uncertainties of the calorific value and of the relative density in
// quadrature, with d halved because the Wobbe index divides by the square root of d. For example
// uH/H = 0.002 and ud/d = 0.004 give W·sqrt(0.002² + 0.002²) ≈ W·0.00283.
double WobbeUncertainty(double W, double uH, double H, double ud, double d) {
  return W * GuardedRoot(Square(GuardedRatio(uH, H)) + Square(GuardedRatio(ud, 2 * d)));
}

// The mass-basis value inherits the relative uncertainty of the molar value unchanged.
double MassBasisUncertainty(double Hm, double uH, double H) { return Hm * GuardedRatio(uH, H); }

ComponentGasData ComponentGasDataAt(const TYPE_COMP_PROPERTY& entry, int fireTemp, int mesurTemp) {
  // The compressibility and the summation factor always come from the metering-temperature entry.
  const TYPE_COMP_TEMP metering = entry.Temp[ClampMetering(mesurTemp)];
  ComponentGasData d;
  d.M = entry.MolarMass;
  d.Z = metering.Z;
  d.s = metering.SumFactor;
  // A combustion index of 3 or more takes the separately stored Hs25 and Hi25 fields; a lower
  // index reads the Temp entry at that index.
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
  // This is the ideal molar density p/(R·T), where T is the Celsius value plus kZeroCelsiusKelvin.
  // It turns per-mole values into per-volume values.
  return kReferencePressure / ((MeteringCelsius(mesurTemp) + kZeroCelsiusKelvin) * kMolarGasConstant);
}

double ComponentDataUncertainty(int entry) {
  // Negative indices also fall through to the last case.
  if (entry == 0 || entry == 1) return 0.1;
  if (entry == 2) return 0.2;
  return 0.3;
}

GasProperties ComputeGasProperties(std::span<const ComponentGasData> comp,
                                   std::span<const double> x, int mesurTemp) {
  GasProperties g;
  // Only the common length of the two spans is used, so any extra components or fractions are
  // ignored.
  const std::size_t n = std::min(comp.size(), x.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Fractions arrive in %, so 50 % of a component adds half of its molar mass.
    const double y = x[i] / 100;
    g.M += y * comp[i].M;
    g.b += y * comp[i].s;
    g.Hs += y * comp[i].Hs;
    g.Hi += y * comp[i].Hi;
  }
  // Compressibility comes from the summed summation factors; for example b = 0.05 gives Z =
  // 0.9975.
  g.Z = 1 - g.b * g.b;
  // GuardedRatio is used wherever the divisor can be 0, such as M when there are no components.
  g.Hsm = GuardedRatio(g.Hs, g.M);
  g.Him = GuardedRatio(g.Hi, g.M);
  g.f = IdealMolarDensity(mesurTemp);
  g.Hsv = g.Hs * g.f;
  g.Hiv = g.Hi * g.f;
  g.Hsvr = GuardedRatio(g.Hsv, g.Z);
  g.Hivr = GuardedRatio(g.Hiv, g.Z);
  // Relative density scales M by kInverseAirMolarMass. Its real form also multiplies by the air
  // compressibility at the metering temperature before dividing by Z.
  g.d = g.M * kInverseAirMolarMass;
  g.rho = g.M * g.f;
  g.dr = GuardedRatio(g.d * AirCompressibility(mesurTemp), g.Z);
  g.rhor = GuardedRatio(g.rho, g.Z);
  const double rootD = GuardedRoot(g.d);
  const double rootDr = GuardedRoot(g.dr);
  // The Wobbe indices divide the volume-basis calorific values by the square root of the relative
  // density: d for the ideal forms, dr for the real ones.
  g.Ws = GuardedRatio(g.Hsv, rootD);
  g.Wi = GuardedRatio(g.Hiv, rootD);
  g.Wsr = GuardedRatio(g.Hsvr, rootDr);
  g.Wir = GuardedRatio(g.Hivr, rootDr);
  return g;
}

ConvergenceValues ComputeConvergence(std::span<const ComponentGasData> comp,
                                     std::span<const double> dx,
                                     const PropertyReference& ref,
                                     const GasProperties& gas) {
  double sM = 0, sHs = 0, sHi = 0;
  const std::size_t n = std::min(comp.size(), dx.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Each position adds its deviation from the reference times its fraction change, squared, and
    // the square root of the sum is the convergence. For example M − ref.M = 10 and dx = 0.02 add
    // 0.04 to sM.
    sM += Square((comp[i].M - ref.M) * dx[i]);
    sHs += Square((comp[i].Hs - ref.Hs) * dx[i]);
    sHi += Square((comp[i].Hi - ref.Hi) * dx[i]);
  }
  ConvergenceValues c;
  c.dM = std::sqrt(sM);
  c.dHs = std::sqrt(sHs);
  c.dHi = std::sqrt(sHi);
  // The derived convergences scale the way their properties do: linear in M for relative density
  // and density, divided by M for the mass basis, and times f for the volume basis.
  c.dd = c.dM * kInverseAirMolarMass;
  c.drho = c.dM * gas.f;
  c.dHsm = GuardedRatio(c.dHs, gas.M);
  c.dHim = GuardedRatio(c.dHi, gas.M);
  c.dHsv = c.dHs * gas.f;
  c.dHiv = c.dHi * gas.f;
  c.dWs = WobbeUncertainty(gas.Ws, c.dHsv, gas.Hsv, c.dd, gas.d);
  c.dWi = WobbeUncertainty(gas.Wi, c.dHiv, gas.Hiv, c.dd, gas.d);
  c.dWsr = WobbeUncertainty(gas.Wsr, c.dHsv, gas.Hsvr, c.dd, gas.dr);
  c.dWir = WobbeUncertainty(gas.Wir, c.dHiv, gas.Hivr, c.dd, gas.dr);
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
  // A value below 0 counts as outside even when low is negative.
  return v < 0 || v < c.low || v > c.high;
}

// First pass: judges position c, naming it in `r`; returns its contribution.
Contribution FirstPassStep(const UncertaintyComponent& c, UncertaintyResult& r) {
  switch (c.kind) {
    // A position without norms is listed and stops the uncertainty, but the caller's loop goes on,
    // so every such name is collected.
    case NormKind::NoNorms:
      r.noNorms.push_back(c.name);
      r.stopped = true;
      return {};
    case NormKind::Added:
      // An added component contributes only when it has a given uncertainty; without one it is
      // listed only if hasRow is set.
      if (c.addedUncert == 0) {
        if (c.hasRow) r.noUncert.push_back(c.name);
        return {};
      }
      // addedUncert is in %, so 0.5 becomes q = 0.005.
      return {true, c.addedUncert / 100};
    case NormKind::Normed:
      break;
  }
  if (OutsideRange(c.x, c)) {
    // An out-of-range fraction of exactly 0 is skipped without listing the component or stopping.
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
  // This pass judges by meanConc rather than x, so its range verdict can differ from the first
  // pass.
  const double m = c.meanConc;
  if (!OutsideRange(m, c)) return {true, c.u / 100};
  if (m == 0) return {};
  // Under the trace rule, a positive mean no higher than both high and kTraceMoleFraction is
  // dropped without stopping. Any other out-of-range mean stops the molar-mass uncertainty.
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
    // Each contributing position adds q²·(H − ref)² to the composition term and
    // (x/100)²·(c/100·H)² to the data term. For example q = 0.01 and Hs − ref.Hs = 100 add 1 to
    // As.
    const double q2 = k.q * k.q;
    const double y = c.x / 100;
    As += q2 * Square(c.data.Hs - ref.Hs);
    Ai += q2 * Square(c.data.Hi - ref.Hi);
    Bs += y * y * Square(c.c / 100 * c.data.Hs);
    Bi += y * y * Square(c.c / 100 * c.data.Hi);
  }
  // Both terms are combined in quadrature even after a stop; UncertaintyColumn checks r.stopped
  // before using the results.
  r.UHs = std::sqrt(As + Bs);
  r.UHi = std::sqrt(Ai + Bi);

  // Starting from r.stopped means that a stopped first pass always yields massStopped as well.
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
  // Every row starts as kNoValue, so rows that a column does not fill show no value.
  col.fill(kNoValue);
  return col;
}

PropertyColumn ValueColumn(const GasProperties& g) {
  // The molar and mass calorific values appear in both the ideal and the real rows. The last eight
  // rows repeat the volume-basis calorific values and Wobbe indices multiplied by kKcalPerMJ.
  const double k = kKcalPerMJ;
  return {g.M,   g.Z,   g.Hs,  g.Hi,  g.Hsm,  g.Him,  g.Hsv,  g.Hiv,  g.d,      g.rho,    g.Ws,
          g.Wi,  g.Hs,  g.Hi,  g.Hsm, g.Him,  g.Hsvr, g.Hivr, g.dr,   g.rhor,   g.Wsr,    g.Wir,
          g.Hsv * k, g.Hiv * k, g.Ws * k, g.Wi * k, g.Hsvr * k, g.Hivr * k, g.Wsr * k, g.Wir * k};
}

PropertyColumn ConvergenceColumn(const ConvergenceValues& c) {
  const double k = kKcalPerMJ;
  // Z has no convergence and gets kNoValue. The real-basis rows reuse the ideal convergences,
  // except for the two real Wobbe indices.
  return {c.dM,   kNoValue, c.dHs,  c.dHi,  c.dHsm, c.dHim,  c.dHsv,   c.dHiv,   c.dd,      c.drho,   c.dWs,
          c.dWi,  c.dHs,    c.dHi,  c.dHsm, c.dHim, c.dHsv,  c.dHiv,   c.dd,     c.drho,    c.dWsr,   c.dWir,
          c.dHsv * k, c.dHiv * k, c.dWs * k, c.dWi * k, c.dHsv * k, c.dHiv * k, c.dWsr * k, c.dWir * k};
}

void DeriveWobbeUncertainties(const GasProperties& g, PropertyUncertainties& u) {
  u.UWs = WobbeUncertainty(g.Ws, u.UHsv, g.Hsv, u.Ud, g.d);
  u.UWi = WobbeUncertainty(g.Wi, u.UHiv, g.Hiv, u.Ud, g.d);
  u.UWsr = WobbeUncertainty(g.Wsr, u.UHsvr, g.Hsvr, u.Udr, g.dr);
  u.UWir = WobbeUncertainty(g.Wir, u.UHivr, g.Hivr, u.Udr, g.dr);
}

PropertyUncertainties DeriveUncertainties(const GasProperties& g, double UHs, double UHi, double UM) {
  PropertyUncertainties u;
  u.UHs = UHs;
  u.UHi = UHi;
  // The relative uncertainty of each molar calorific value carries over to its mass, volume and
  // real forms. For example UHs/Hs = 0.001 with Hsv = 37 gives UHsv = 0.037.
  const double rs = GuardedRatio(UHs, g.Hs);
  const double ri = GuardedRatio(UHi, g.Hi);
  u.UHsm = MassBasisUncertainty(g.Hsm, UHs, g.Hs);
  u.UHim = MassBasisUncertainty(g.Him, UHi, g.Hi);
  u.UHsv = g.Hsv * rs;
  u.UHiv = g.Hiv * ri;
  u.UHsvr = g.Hsvr * rs;
  u.UHivr = g.Hivr * ri;
  u.UM = UM;
  // The density uncertainty is UM·f on both bases. Each relative density takes the matching
  // relative density uncertainty, Urho/rho or Urho/rhor.
  u.Urho = u.Urhor = UM * g.f;
  u.Ud = g.d * GuardedRatio(u.Urho, g.rho);
  u.Udr = g.dr * GuardedRatio(u.Urho, g.rhor);
  DeriveWobbeUncertainties(g, u);
  return u;
}

void StoreCalorificUncertainties(const PropertyUncertainties& u, double kcalFactor, PropertyColumn& col) {
  col[kRowIdealMolFireHigh] = col[kRowRealMolFireHigh] = u.UHs;
  col[kRowIdealMolFireLow] = col[kRowRealMolFireLow] = u.UHi;
  col[kRowIdealMasFireHigh] = col[kRowRealMasFireHigh] = u.UHsm;
  col[kRowIdealMasFireLow] = col[kRowRealMasFireLow] = u.UHim;
  col[kRowIdealVolFireHigh] = u.UHsv;
  col[kRowIdealVolFireLow] = u.UHiv;
  col[kRowRealVolFireHigh] = u.UHsvr;
  col[kRowRealVolFireLow] = u.UHivr;
  col[kRowKcalIdealVolFireHigh] = u.UHsv * kcalFactor;
  col[kRowKcalIdealVolFireLow] = u.UHiv * kcalFactor;
  col[kRowKcalRealVolFireHigh] = u.UHsvr * kcalFactor;
  col[kRowKcalRealVolFireLow] = u.UHivr * kcalFactor;
}

void StoreDensityUncertainties(const PropertyUncertainties& u, double kcalFactor, PropertyColumn& col) {
  col[kRowMolMass] = u.UM;
  col[kRowIdealDensity] = u.Urho;
  col[kRowRealDensity] = u.Urhor;
  col[kRowIdealRelDensity] = u.Ud;
  col[kRowRealRelDensity] = u.Udr;
  col[kRowIdealWobbeHigh] = u.UWs;
  col[kRowIdealWobbeLow] = u.UWi;
  col[kRowRealWobbeHigh] = u.UWsr;
  col[kRowRealWobbeLow] = u.UWir;
  col[kRowKcalIdealWobbeHigh] = u.UWs * kcalFactor;
  col[kRowKcalIdealWobbeLow] = u.UWi * kcalFactor;
  col[kRowKcalRealWobbeHigh] = u.UWsr * kcalFactor;
  col[kRowKcalRealWobbeLow] = u.UWir * kcalFactor;
}

PropertyColumn UncertaintyColumn(const GasProperties& gas, const UncertaintyResult& r) {
  PropertyColumn col = EmptyColumn();
  // A stopped first pass leaves the whole column empty. A stopped molar-mass pass keeps the
  // calorific rows and leaves the density and Wobbe rows as kNoValue.
  if (r.stopped) return col;
  const PropertyUncertainties u = DeriveUncertainties(gas, r.UHs, r.UHi, r.UM);
  StoreCalorificUncertainties(u, kKcalPerMJ, col);
  if (!r.massStopped) StoreDensityUncertainties(u, kKcalPerMJ, col);
  return col;
}

}  // namespace vestra
