// Physical properties of a natural gas from its molar composition by
// GOST 31369-2008, split into the steps that every calculation of the system
// shares:
//   1. property values of the gas (ComputeGasProperties),
//   2. convergence: the spread of each property caused by the difference of
//      two analyses (ComputeConvergence),
//   3. expanded uncertainty of each property, propagated from the expanded
//      uncertainties of the mole fractions and the uncertainty of the
//      component data (ComputeUncertainty),
// and the mapping of each step's values onto the 22 rows of the property
// block and the 8 rows of the kcal block (a PropertyColumn per cell).
//
// A value that cannot be computed (a division by a zero molar mass,
// calorific value, compressibility factor or relative density) is NaN and
// shows as " -" in its cell; no text ever shows "inf" or "nan".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/compprop.h"

namespace vestra {

// Constants of the property computation.
inline constexpr double kMolarGasConstant = 8.31451;        // R, J/(mol K)
inline constexpr double kZeroCelsiusKelvin = 273.15;        // T0, K
inline constexpr double kReferencePressure = 101.325;       // p, kPa
inline constexpr double kInverseAirMolarMass = 0.034527286914848806;  // 1 / 28.9626 mol/g
inline constexpr double kKcalPerMJ = 238.84589662749596;    // 1000 / 4.1868
inline constexpr double kTraceMoleFraction = 0.005;         // %, see ComputeUncertainty

// Values of one component at the reference conditions of a calculation.
struct ComponentGasData {
  double M = 0;   // molar mass, g/mol
  double Z = 0;   // compressibility factor at the metering temperature
  double s = 0;   // summation factor at the metering temperature
  double Hs = 0;  // superior molar calorific value at the combustion temperature, kJ/mol
  double Hi = 0;  // inferior molar calorific value at the combustion temperature, kJ/mol
};

// Values of a reference-table entry: Z and s at the metering temperature
// code (0, 1, 2 = 0, 15, 20 °C), Hs and Hi at the combustion temperature code
// (0, 1, 2 from the same temperature groups, 3 = 25 °C from Hs25, Hi25).
// Codes outside their range are clamped.
ComponentGasData ComponentGasDataAt(const TYPE_COMP_PROPERTY& entry, int fireTemp, int mesurTemp);

// Metering temperature in °C for the code 0, 1, 2 (0, 15, 20 °C).
int MeteringCelsius(int mesurTemp);
// Compressibility factor of dry air at the metering temperature code.
double AirCompressibility(int mesurTemp);
// Molar density of the ideal gas at the metering temperature code:
//   f = p / ((t + T0) R), kmol/m3   (p in kPa, R in J/(mol K)).
double IdealMolarDensity(int mesurTemp);
// Relative uncertainty c of the component data, %: 0.1 for reference
// entries 0 and 1 (methane, ethane), 0.2 for entry 2 (propane), else 0.3.
double ComponentDataUncertainty(int entry);

// Properties of the gas (ideal gas unless marked real).
struct GasProperties {
  double M = 0;     // molar mass, g/mol
  double b = 0;     // summation factor of the gas
  double Z = 0;     // compressibility factor
  double Hs = 0;    // superior calorific value, kJ/mol
  double Hi = 0;    // inferior calorific value, kJ/mol
  double Hsm = 0;   // superior calorific value, mass basis, MJ/kg
  double Him = 0;   // inferior calorific value, mass basis, MJ/kg
  double f = 0;     // molar density of the ideal gas, kmol/m3
  double Hsv = 0;   // superior calorific value, volume basis, MJ/m3
  double Hiv = 0;   // inferior calorific value, volume basis, MJ/m3
  double Hsvr = 0;  // the same for the real gas
  double Hivr = 0;
  double d = 0;     // relative density
  double rho = 0;   // density, kg/m3
  double dr = 0;    // relative density of the real gas
  double rhor = 0;  // density of the real gas, kg/m3
  double Ws = 0;    // superior Wobbe index, MJ/m3
  double Wi = 0;    // inferior Wobbe index, MJ/m3
  double Wsr = 0;   // the same for the real gas
  double Wir = 0;
};

// Step 1: the properties of a gas whose component i has mole fraction x[i] %
// and values comp[i]; y_i = x_i / 100:
//   M = Σ y_i M_i,  b = Σ y_i s_i,  Hs = Σ y_i Hs_i,  Hi = Σ y_i Hi_i
//   Z = 1 − b²
//   Hsm = Hs / M,  Him = Hi / M                       (MJ/kg)
//   Hsv = Hs f,  Hiv = Hi f;  Hsvr = Hsv / Z,  Hivr = Hiv / Z   (MJ/m3)
//   d = M / M_air,  ρ = M f;  dr = d Z_air(t) / Z,  ρr = ρ / Z
//   Ws = Hsv / √d,  Wi = Hiv / √d;  Wsr = Hsvr / √dr,  Wir = Hivr / √dr
GasProperties ComputeGasProperties(std::span<const ComponentGasData> comp,
                                   std::span<const double> x, int mesurTemp);

// Reference values that the differences of steps 2 and 3 are taken from
// (normally those of methane, reference entry 0).
struct PropertyReference {
  double M = 0;
  double Hs = 0;
  double Hi = 0;
};

struct ConvergenceValues {
  double dM = 0, dHs = 0, dHi = 0;
  double dd = 0, drho = 0;
  double dHsm = 0, dHim = 0, dHsv = 0, dHiv = 0;
  double dWs = 0, dWi = 0, dWsr = 0, dWir = 0;
};

// Step 2: convergence, with dx[i] = |x1_i − x2_i| / 100 of two analyses:
//   ΔM = √Σ ((M_i − M_ref) dx_i)²,  ΔHs = √Σ ((Hs_i − Hs_ref) dx_i)², ΔHi alike
//   Δd = ΔM / M_air,  Δρ = ΔM f
//   ΔHsm = ΔHs / M,  ΔHim = ΔHi / M,  ΔHsv = ΔHs f,  ΔHiv = ΔHi f
//   ΔWs = Ws √((ΔHsv / Hsv)² + (Δd / 2d)²),   ΔWi alike with Hiv
//   ΔWsr = Wsr √((ΔHsv / Hsvr)² + (Δd / 2dr)²), ΔWir alike with Hiv, Hivr
ConvergenceValues ComputeConvergence(std::span<const ComponentGasData> comp,
                                     std::span<const double> dx,
                                     const PropertyReference& ref,
                                     const GasProperties& gas);

// How a component position takes part in the uncertainty.
enum class NormKind : uint8_t {
  Normed,   // the method has a range and norms for it
  NoNorms,  // a component of the chromatogram without norms in the method
  Added,    // appended from the chromatogram's extra list
};

struct UncertaintyComponent {
  std::string name;          // component name as stored (Windows-1251)
  ComponentGasData data;
  double c = 0.3;            // relative uncertainty of the component data, %
  NormKind kind = NormKind::Normed;
  bool hasRow = false;       // an added component with a row of the method
  double low = 0, high = 0;  // admissible range of the mole fraction, %
  double x = 0;              // final mole fraction, %
  double u = 0;              // expanded uncertainty of x, %
  double meanConc = 0;       // plain mean of the stored mole fractions, %
  double addedUncert = 0;    // mean uncertainty given for an added component, %
};

struct UncertaintyRules {
  // A component below its range and not above kTraceMoleFraction counts as
  // a trace in the molar-mass pass (contributes nothing, does not stop).
  bool traceRule = true;
};

struct UncertaintyResult {
  bool stopped = false;          // first pass: no uncertainty of any property
  bool massStopped = false;      // molar-mass pass (or the first) stopped
  std::vector<std::string> outOfRange;  // names for the range finding
  std::vector<std::string> noNorms;     // names for the no-data finding
  std::vector<std::string> noUncert;    // added components with a row, without uncertainty
  double UHs = 0, UHi = 0;       // kJ/mol (valid unless stopped)
  double UM = 0;                 // g/mol (valid unless massStopped)
};

// Step 3: expanded uncertainty.
// First pass over the positions in order (q = u_i / 100, or ua / 100 for an
// added component):
//   a component without norms is named, an x outside [low, high] that is not
//   0 is named; either stops the uncertainty (the pass goes on naming);
//   an added component without uncertainty contributes nothing (named when
//   it has a row);
//   A_s += q² (Hs_i − Hs_ref)²,  B_s += y_i² (c/100 Hs_i)²   (Hi alike)
//   U(Hs) = √(A_s + B_s),  U(Hi) = √(A_i + B_i)
// Molar-mass pass with the plain means m_i:
//   C += q² (M_i − M_ref)²,  U(M) = √C
// A negative mole fraction always counts as outside its range.
// ref.Hs and ref.Hi serve the first pass only, ref.M the molar-mass pass
// only: a calculation whose molar-mass terms are (M_i q)² passes ref.M = 0.
UncertaintyResult ComputeUncertainty(std::span<const UncertaintyComponent> comps,
                                     const PropertyReference& ref,
                                     const UncertaintyRules& rules = {});

// One cell of every row: index 0..21 the rows of the property block, 22..29
// the rows of the kcal block. NaN = no value (the cell shows " -").
inline constexpr int kColumnParamRows = 22;
inline constexpr int kColumnKcalRows = 8;
inline constexpr int kColumnRows = kColumnParamRows + kColumnKcalRows;
using PropertyColumn = std::array<double, kColumnRows>;

// Rows of the property block.
enum PropertyRow : int {
  kRowMolMass = 0, kRowCompress = 1,
  kRowIdealMolFireHigh = 2, kRowIdealMolFireLow = 3,
  kRowIdealMasFireHigh = 4, kRowIdealMasFireLow = 5,
  kRowIdealVolFireHigh = 6, kRowIdealVolFireLow = 7,
  kRowIdealRelDensity = 8, kRowIdealDensity = 9,
  kRowIdealWobbeHigh = 10, kRowIdealWobbeLow = 11,
  kRowRealMolFireHigh = 12, kRowRealMolFireLow = 13,
  kRowRealMasFireHigh = 14, kRowRealMasFireLow = 15,
  kRowRealVolFireHigh = 16, kRowRealVolFireLow = 17,
  kRowRealRelDensity = 18, kRowRealDensity = 19,
  kRowRealWobbeHigh = 20, kRowRealWobbeLow = 21,
  // kcal block rows, as column indices
  kRowKcalIdealVolFireHigh = 22, kRowKcalIdealVolFireLow = 23,
  kRowKcalIdealWobbeHigh = 24, kRowKcalIdealWobbeLow = 25,
  kRowKcalRealVolFireHigh = 26, kRowKcalRealVolFireLow = 27,
  kRowKcalRealWobbeHigh = 28, kRowKcalRealWobbeLow = 29,
};

PropertyColumn EmptyColumn();
// Cell 0: the property values (molar and mass values of the real gas equal
// those of the ideal gas; kcal rows = MJ/m3 values · kc).
PropertyColumn ValueColumn(const GasProperties& gas);
// Cell 1: the convergence values (the compressibility factor has none; the
// real-gas rows take the ideal-gas differences of the volumetric values,
// relative density and density unchanged).
PropertyColumn ConvergenceColumn(const ConvergenceValues& conv);

// The uncertainty of a Wobbe index W = H / √d from those of its calorific
// value H (volume basis) and relative density d:
//   u(W) = W √((u(H) / H)² + (u(d) / 2d)²)
// (the convergence of step 2 and every uncertainty column use it).
double WobbeUncertainty(double W, double uH, double H, double ud, double d);

// The uncertainty of a mass-basis calorific value Hm = H / M from that of
// the molar value H:  u(Hm) = Hm u(H) / H.
double MassBasisUncertainty(double Hm, double uH, double H);

// Expanded uncertainties of the properties (the real-gas density has its
// own, equal to the ideal one where a method does not divide it by Z).
struct PropertyUncertainties {
  double UHs = 0, UHi = 0, UHsm = 0, UHim = 0;
  double UHsv = 0, UHiv = 0, UHsvr = 0, UHivr = 0;
  double UM = 0, Urho = 0, Urhor = 0, Ud = 0, Udr = 0;
  double UWs = 0, UWi = 0, UWsr = 0, UWir = 0;
};

// The four Wobbe-index uncertainties from the volume-basis and relative
// density uncertainties already in u, ideal with d, real with dr.
void DeriveWobbeUncertainties(const GasProperties& gas, PropertyUncertainties& u);

// The rows of cell 2 that the uncertainty of the calorific values gives
// (molar, mass and volume basis, kcal volume rows = MJ/m3 values ·
// kcalFactor), and those that the molar-mass uncertainty gives (molar mass,
// density, relative density, Wobbe indices and their kcal rows). Each
// calculation fills the PropertyUncertainties by its own rules and stores
// them through these two steps.
void StoreCalorificUncertainties(const PropertyUncertainties& u, double kcalFactor, PropertyColumn& col);
void StoreDensityUncertainties(const PropertyUncertainties& u, double kcalFactor, PropertyColumn& col);

//   U(Hsm) = Hsm U(Hs) / Hs,  U(Hsv) = Hsv U(Hs) / Hs,  U(Hsvr) = Hsvr U(Hs) / Hs (Hi alike)
//   U(ρ) = U(M) f (ideal and real),  U(d) = d U(ρ) / ρ,  U(dr) = dr U(ρ) / ρr
//   U(Ws) = Ws √((U(Hsv) / Hsv)² + (U(d) / 2d)²),  U(Wsr) = Wsr √((U(Hsvr) / Hsvr)² + (U(dr) / 2dr)²)
PropertyUncertainties DeriveUncertainties(const GasProperties& gas, double UHs, double UHi, double UM);

// Cell 2: the uncertainty values as far as the result allows: nothing when
// the first pass stopped; the calorific rows without the molar-mass pass;
// all rows but the compressibility factor otherwise.
PropertyColumn UncertaintyColumn(const GasProperties& gas, const UncertaintyResult& result);

}  // namespace vestra
