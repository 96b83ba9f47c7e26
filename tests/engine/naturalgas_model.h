// An independent model of the natural-gas calculation, written for the tests
// straight from the formulas of the method (mean composition, traces moved
// into methane, component uncertainties from a·x + b, GOST 31369-2008
// properties, convergence and expanded uncertainties). It shares no code with
// the product: component data and norms are typed in here from the
// standard's tables and the methods' norm tables.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace ngmodel {

// Component data of GOST 31369-2008 at 0, 15, 20 °C (Z, s, Hs, Hi) and 25 °C (Hs, Hi).
struct Data {
  // Molar mass of the component, g/mol.
  double M;
  // Z and s are indexed by the metering code mesur: 0, 1 and 2 stand for 0, 15 and 20 °C, as
  // Compute's temperature choice shows.
  double Z[3];
  double s[3];
  double Hs[4];  // combustion at 0, 15, 20, 25 °C
  // Hi is indexed by the combustion code fire in the same way as Hs; fire 3 is 25 °C.
  double Hi[4];
};

inline const Data kMethane{16.043, {0.9976, 0.998, 0.9981}, {0.049, 0.0447, 0.0436},
                           {892.97, 891.56, 891.09, 890.63}, {802.82, 802.69, 802.65, 802.6}};
inline const Data kEthane{30.07, {0.99, 0.9915, 0.992}, {0.1, 0.0922, 0.0894},
                          {1564.34, 1562.14, 1561.41, 1560.69}, {1429.12, 1428.84, 1428.74, 1428.64}};
inline const Data kPropane{44.097, {0.9789, 0.9821, 0.9834}, {0.1453, 0.1338, 0.1288},
                           {2224.01, 2221.1, 2220.13, 2219.17}, {2043.71, 2043.37, 2043.23, 2043.11}};
inline const Data kButane{58.123, {0.9572, 0.965, 0.9682}, {0.2069, 0.1871, 0.1783},
                          {2883.82, 2879.76, 2878.57, 2877.4}, {2658.45, 2657.6, 2657.45, 2657.32}};
inline const Data kIsobutane{58.123, {0.958, 0.968, 0.971}, {0.2049, 0.1789, 0.1703},
                             {2874.2, 2870.58, 2869.38, 2868.2}, {2648.83, 2648.42, 2648.26, 2648.12}};
inline const Data kPentane{72.15, {0.918, 0.937, 0.945}, {0.2864, 0.251, 0.2345},
                           {3542.89, 3538.6, 3537.17, 3535.77}, {3272.45, 3272.0, 3271.83, 3271.67}};
inline const Data kIsopentane{72.15, {0.937, 0.948, 0.953}, {0.251, 0.228, 0.2168},
                              {3535.98, 3531.68, 3530.24, 3528.83}, {3265.54, 3265.08, 3264.89, 3264.73}};
inline const Data kNeopentane{72.15, {0.943, 0.955, 0.959}, {0.2387, 0.2121, 0.2025},
                              {3521.72, 3517.43, 3516.01, 3514.61}, {3251.28, 3250.83, 3250.67, 3250.51}};
inline const Data kHexane{86.177, {0.892, 0.913, 0.919}, {0.3286, 0.295, 0.2846},
                          {4203.23, 4198.24, 4196.58, 4194.95}, {3887.71, 3887.21, 3887.01, 3886.84}};
// Helium, nitrogen, oxygen and carbon dioxide do not burn, so their calorific values are zero.
inline const Data kHelium{4.0026, {1.0005, 1.0005, 1.0005}, {0.0006, 0.0002, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
inline const Data kHydrogen{2.0159, {1.0006, 1.0006, 1.0006}, {-0.004, -0.0048, -0.0051},
                            {286.63, 286.15, 285.99, 285.83}, {241.56, 241.72, 241.76, 241.81}};
inline const Data kH2S{34.082, {0.99, 0.99, 0.99}, {0.1, 0.1, 0.1},
                       {562.94, 562.38, 562.19, 562.01}, {517.87, 517.95, 517.97, 517.99}};
inline const Data kNitrogen{28.0135, {0.9995, 0.9997, 0.9997}, {0.0224, 0.0173, 0.0173}, {0, 0, 0, 0}, {0, 0, 0, 0}};
inline const Data kOxygen{31.9988, {0.999, 0.9992, 0.9993}, {0.0316, 0.0283, 0.0265}, {0, 0, 0, 0}, {0, 0, 0, 0}};
inline const Data kCO2{44.01, {0.9933, 0.9944, 0.9947}, {0.0819, 0.0748, 0.0728}, {0, 0, 0, 0}, {0, 0, 0, 0}};

// Norms of one component in the method: range, a·x + b of the expanded
// uncertainty and of the divergence.
struct Norm {
  // has is false for a component the method gives no norms for. The default Norm{} is such a
  // component.
  bool has = false;
  // low and high bound the mean mole fraction in %. ua·x + ub gives the expanded uncertainty at
  // mean x.
  double low = 0, high = 0, ua = 0, ub = 0, ra = 0, rb = 0;
};

struct Comp {
  std::string name;
  Data data;
  double c;        // component-data uncertainty, %
  Norm norm;
  // added marks a component appended to the chromatogram. Its uncertainty comes from addedUncert
  // instead of the norms.
  bool added = false;
  double conc[2];  // stored mole fractions of the analyses, %
  double addedUncert[2] = {0, 0};
};

struct Props {
  // Hs and Hi are per mole, Hsm and Him per unit mass, and the v forms per unit volume. The r
  // forms are divided by Z. d is relative density, rho is density and the W values are Wobbe
  // indices.
  double M, Z, Hs, Hi, Hsm, Him, f, Hsv, Hiv, Hsvr, Hivr, d, rho, dr, rhor, Ws, Wi, Wsr, Wir;
};

struct Result {
  // Per component: x is the mole fraction after traces are moved, u its uncertainty, dx the
  // divergence of two analyses as a fraction, wm and wv the mass and volume fractions, and mean
  // the plain mean.
  std::vector<double> x, u, dx, wm, wv, mean;
  Props p{};
  // convergence
  double dM = 0, dHs = 0, dHi = 0, dd = 0, drho = 0, dHsm = 0, dHim = 0, dHsv = 0, dHiv = 0;
  double dWs = 0, dWi = 0, dWsr = 0, dWir = 0;
  // uncertainties (valid when !stopped / !massStopped)
  bool stopped = false, massStopped = false;
  double UHs = 0, UHi = 0, UHsm = 0, UHim = 0, UHsv = 0, UHiv = 0, UHsvr = 0, UHivr = 0;
  double UM = 0, Urho = 0, Ud = 0, Udr = 0, UWs = 0, UWi = 0, UWsr = 0, UWir = 0;
};

// widenHigh: the high limit after the widening of the range (method 5), else high.
inline Result Compute(const std::vector<Comp>& comps, int analyses, int fire, int mesur, int mainIndex,
                      const std::vector<double>& widenedHigh = {}) {
  const size_t n = comps.size();
  Result r;
  r.x.assign(n, 0);
  r.u.assign(n, 0);
  r.dx.assign(n, 0);
  r.wm.assign(n, 0);
  r.wv.assign(n, 0);
  r.mean.assign(n, 0);
  double traces = 0, S = 0;
  std::vector<double> ua(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const Comp& c = comps[i];
    // With two analyses the mean of both is used, otherwise only the first; a third is never read.
    double mean = analyses == 2 ? (c.conc[0] + c.conc[1]) / 2 : c.conc[0];
    r.mean[i] = mean;
    r.x[i] = mean;
    // Dividing by 100 makes dx a fraction: 4.0 and 4.2 % give 0.002.
    if (analyses == 2) r.dx[i] = std::fabs(c.conc[0] - c.conc[1]) / 100;
    if (c.added) {
      // An appended component's uncertainty is averaged like its concentration, so 0.0004 and
      // 0.0006 give 0.0005.
      ua[i] = analyses == 2 ? (c.addedUncert[0] + c.addedUncert[1]) / 2 : c.addedUncert[0];
      r.u[i] = ua[i];
    } else if (c.norm.has) {
      if (mean >= c.norm.low && mean <= c.norm.high) {
        // With ua 0.11 and ub 0.00007, a mean of 4.1 % gives 0.11·4.1 + 0.00007 = 0.45107.
        r.u[i] = c.norm.ua * mean + c.norm.ub;
      } else if (mean > 0 && mean < c.norm.low && mean < 0.005) {
        traces += mean;
        r.x[i] = 0;
      }
    }
    // S sums every component's squared u, including the main component's own.
    S += r.u[i] * r.u[i];
  }
  // The main component's uncertainty becomes the root of that sum; for example, 0.45107 and 0.0005
  // give 0.4511.
  if (S > 0) r.u[mainIndex] = std::sqrt(S);
  // Traces are added to the main component only after the uncertainties, so they change its x but
  // not its u.
  r.x[mainIndex] += traces;

  double sm = 0, sv = 0;
  for (size_t i = 0; i < n; ++i) {
    // Mass and volume weights, normalised to 100 % in the next loop.
    r.wm[i] = r.x[i] * comps[i].data.M;
    r.wv[i] = r.x[i] * comps[i].data.Z[mesur];
    sm += r.wm[i];
    sv += r.wv[i];
  }
  for (size_t i = 0; i < n; ++i) {
    r.wm[i] = r.wm[i] * 100 / sm;
    r.wv[i] = r.wv[i] * 100 / sv;
  }

  // GOST 31369-2008 properties.
  const double T = (mesur == 0 ? 0 : mesur == 1 ? 15 : 20) + 273.15;
  // Compression factor of air at the metering temperature, used for the real relative density.
  const double zAir = mesur == 0 ? 0.99941 : mesur == 1 ? 0.99958 : 0.99963;
  Props& p = r.p;
  // b collects the mole-weighted summation factors s, and Z = 1 − b².
  double b = 0;
  p.M = p.Hs = p.Hi = 0;
  for (size_t i = 0; i < n; ++i) {
    // x is in %, while the formulas take fractions.
    const double y = r.x[i] / 100;
    p.M += y * comps[i].data.M;
    b += y * comps[i].data.s[mesur];
    p.Hs += y * comps[i].data.Hs[fire];
    p.Hi += y * comps[i].data.Hi[fire];
  }
  // For pure methane at 20 °C: 1 − 0.0436² = 0.99809904.
  p.Z = 1 - b * b;
  p.Hsm = p.Hs / p.M;
  p.Him = p.Hi / p.M;
  // Reference pressure over R·T turns kJ/mol into MJ/m³. At 20 °C, 101.325 / (293.15·8.31451) ≈
  // 0.041571, so methane's 890.63 becomes ≈ 37.02.
  p.f = 101.325 / (T * 8.31451);
  p.Hsv = p.Hs * p.f;
  p.Hiv = p.Hi * p.f;
  p.Hsvr = p.Hsv / p.Z;
  p.Hivr = p.Hiv / p.Z;
  // Relative density against air of molar mass 28.9626 g/mol; methane gives 16.043 / 28.9626 ≈
  // 0.55392.
  p.d = p.M / 28.9626;
  p.rho = p.M * p.f;
  // The real relative density divides by the gas's Z and multiplies by the air's.
  p.dr = p.d * zAir / p.Z;
  p.rhor = p.rho / p.Z;
  // Wobbe index: the volumetric calorific value over the square root of the relative density.
  p.Ws = p.Hsv / std::sqrt(p.d);
  p.Wi = p.Hiv / std::sqrt(p.d);
  p.Wsr = p.Hsvr / std::sqrt(p.dr);
  p.Wir = p.Hivr / std::sqrt(p.dr);

  // Methane is the reference, so each component's effect is the difference of its datum from
  // methane's.
  const Data& ref = kMethane;
  const double Mref = ref.M, Hsref = ref.Hs[fire], Hiref = ref.Hi[fire];
  double aM = 0, aHs = 0, aHi = 0;
  for (size_t i = 0; i < n; ++i) {
    // Divergence effects add in quadrature, with (M_i − M_ref)·dx_i per component.
    aM += std::pow((comps[i].data.M - Mref) * r.dx[i], 2);
    aHs += std::pow((comps[i].data.Hs[fire] - Hsref) * r.dx[i], 2);
    aHi += std::pow((comps[i].data.Hi[fire] - Hiref) * r.dx[i], 2);
  }
  r.dM = std::sqrt(aM);
  r.dHs = std::sqrt(aHs);
  r.dHi = std::sqrt(aHi);
  r.dd = r.dM / 28.9626;
  r.drho = r.dM * p.f;
  r.dHsm = r.dHs / p.M;
  r.dHim = r.dHi / p.M;
  r.dHsv = r.dHs * p.f;
  r.dHiv = r.dHi * p.f;
  // Relative parts add in quadrature. The density part is halved because W depends on the square
  // root of d.
  r.dWs = p.Ws * std::hypot(r.dHsv / p.Hsv, r.dd / (2 * p.d));
  r.dWi = p.Wi * std::hypot(r.dHiv / p.Hiv, r.dd / (2 * p.d));
  r.dWsr = p.Wsr * std::hypot(r.dHsv / p.Hsvr, r.dd / (2 * p.dr));
  r.dWir = p.Wir * std::hypot(r.dHiv / p.Hivr, r.dd / (2 * p.dr));

  // Expanded uncertainty: first pass (calorific values).
  double As = 0, Ai = 0, Bs = 0, Bi = 0, C = 0;
  for (size_t i = 0; i < n; ++i) {
    const Comp& c = comps[i];
    // q < 0 means the component adds nothing to the sums.
    double q = -1;
    const double high = widenedHigh.empty() ? c.norm.high : widenedHigh[i];
    if (c.added) {
      // An appended component with zero uncertainty is skipped without stopping the calculation.
      if (ua[i] != 0) q = ua[i] / 100;
    } else if (!c.norm.has) {
      // A component with no norms stops the calorific uncertainty.
      r.stopped = true;
    } else if (r.x[i] < c.norm.low || r.x[i] > high) {
      // Out of range stops it unless x is 0, which covers absent components and traces already
      // moved into the main one.
      if (r.x[i] != 0) r.stopped = true;
    } else {
      q = r.u[i] / 100;
    }
    if (q < 0) continue;
    // Composition term: the squared fractional uncertainty times the squared difference from
    // methane.
    As += q * q * std::pow(c.data.Hs[fire] - Hsref, 2);
    Ai += q * q * std::pow(c.data.Hi[fire] - Hiref, 2);
    const double y = r.x[i] / 100;
    // Data term: the component-data uncertainty c % of its own calorific value, weighted by y².
    Bs += y * y * std::pow(c.c / 100 * c.data.Hs[fire], 2);
    Bi += y * y * std::pow(c.c / 100 * c.data.Hi[fire], 2);
  }
  // Molar-mass pass on the plain means.
  r.massStopped = r.stopped;
  // The molar-mass pass starts from the first pass's ruling and judges the plain means. A mean
  // below the low limit escapes stopping only when 0 ≤ mean ≤ 0.005 %, and it then adds nothing.
  for (size_t i = 0; i < n; ++i) {
    const Comp& c = comps[i];
    const double high = widenedHigh.empty() ? c.norm.high : widenedHigh[i];
    double q = -1;
    if (c.added) {
      if (ua[i] != 0) q = ua[i] / 100;
    } else if (!c.norm.has) {
      r.massStopped = true;
    } else {
      const double m = r.mean[i];
      if (m >= c.norm.low && m <= high) q = r.u[i] / 100;
      else if (m > high || m > 0.005 || m < 0) r.massStopped = true;
    }
    if (q >= 0) C += q * q * std::pow(c.data.M - Mref, 2);
  }
  r.UHs = std::sqrt(As + Bs);
  r.UHi = std::sqrt(Ai + Bi);
  // Derived uncertainties keep the relative uncertainty of Hs: UHsm = Hsm·UHs/Hs.
  r.UHsm = p.Hsm * r.UHs / p.Hs;
  r.UHim = p.Him * r.UHi / p.Hi;
  r.UHsv = p.Hsv * r.UHs / p.Hs;
  r.UHiv = p.Hiv * r.UHi / p.Hi;
  r.UHsvr = p.Hsvr * r.UHs / p.Hs;
  r.UHivr = p.Hivr * r.UHi / p.Hi;
  // The molar-mass uncertainty has no data term.
  r.UM = std::sqrt(C);
  r.Urho = r.UM * p.f;
  r.Ud = p.d * r.Urho / p.rho;
  r.Udr = p.dr * r.Urho / p.rhor;
  r.UWs = p.Ws * std::hypot(r.UHsv / p.Hsv, r.Ud / (2 * p.d));
  r.UWi = p.Wi * std::hypot(r.UHiv / p.Hiv, r.Ud / (2 * p.d));
  r.UWsr = p.Wsr * std::hypot(r.UHsvr / p.Hsvr, r.Udr / (2 * p.dr));
  r.UWir = p.Wir * std::hypot(r.UHivr / p.Hivr, r.Udr / (2 * p.dr));
  return r;
}

}  // namespace ngmodel
