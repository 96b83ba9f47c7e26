/*
 * Checks the component reference table byte by byte as LoadLibraryData30DLL writes it into a
 * buffer of kCompTableBytes. Offsets are kept independent of the record type: At, TempAt and
 * TextAt reach entry * 163 plus a hand-written field offset. The tests cover the exact size of the
 * write, sample physical values, names and formulas with their zero padding, and the stored row
 * bytes of all 62 entries. They also check the plus fractions copying their alkanes, the entries
 * that differ from the standard, and Hs - Hi against the water formed. The last test checks that
 * reloading undoes row-byte patches.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "calclib/core/comptable.h"
#include "common/cp1251.h"

using namespace vestra;

namespace {

// 163 = 155 + 8: the eight row bytes close each entry.
constexpr std::size_t kEntry = 163;  // bytes of one entry

// Offsets inside one entry, written out by hand from the record layout.
constexpr std::size_t kName = 0, kFormula = 25, kMolarMass = 35, kTemp = 43, kTempSize = 32;
// kZ..kHi are offsets inside one temperature block, four doubles in 32 bytes, while kHs25 and
// kHi25 are offsets inside the entry.
constexpr std::size_t kZ = 0, kSum = 8, kHs = 16, kHi = 24, kHs25 = 139, kHi25 = 147;
constexpr std::size_t kRows = 155;  // Row30 .. CarbonNumber, 8 bytes

// Loads into a buffer of exactly the table size, so each test reads the bytes as loaded.
std::vector<unsigned char> LoadedTable() {
  std::vector<unsigned char> buf(kCompTableBytes);
  LoadLibraryData30DLL(buf.data());
  return buf;
}

// Reads the double at byte offset off of the given entry; entries are numbered from 0.
double At(const std::vector<unsigned char>& buf, int entry, std::size_t off) {
  return LoadAt<double>(buf.data(), kEntry * static_cast<std::size_t>(entry) + off);
}
// t is 0, 1 or 2 for 0, 15 and 20 °C. For example, Hs of entry 3 at 15 °C lies at 163 * 3 + 43 +
// 32 + 16 = 580.
double TempAt(const std::vector<unsigned char>& buf, int entry, int t, std::size_t field) {
  return At(buf, entry, kTemp + kTempSize * static_cast<std::size_t>(t) + field);
}
// strnlen is bounded by the field size, so a field filled to its full length without a terminator
// is read whole without running into the next field.
std::string TextAt(const std::vector<unsigned char>& buf, int entry, std::size_t off, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(buf.data() + kEntry * static_cast<std::size_t>(entry) + off);
  return std::string(p, strnlen(p, size));
}

// Names, formulas and row bytes (Row30, Row36, Row59, Row268_16, Row268,
// Row269, HeavyFlag, CarbonNumber) of the 62 entries as stored.
struct EntryRow {
  const char* name;
  const char* formula;
  std::array<int, 8> bytes;
};
// The index is the entry number and 0 means no row in that method. Entries 59 to 61 are the plus
// fractions.
const EntryRow kEntries[62] = {
      {"Метан", "CH4", {1, 1, 1, 1, 1, 1, 0, 0}},
      {"Этан", "C2H6", {2, 2, 2, 2, 2, 2, 0, 0}},
      {"Пропан", "C3H8", {3, 3, 3, 3, 3, 3, 0, 0}},
      {"н-Бутан", "C4H10", {5, 5, 5, 5, 5, 5, 0, 0}},
      {"2-Метилпропан", "C4H10", {4, 4, 4, 4, 4, 4, 0, 0}},
      {"н-Пентан", "C5H12", {7, 8, 7, 8, 8, 8, 1, 5}},
      {"2-Метилбутан", "C5H12", {6, 6, 6, 7, 7, 7, 1, 5}},
      {"2,2-Диметилпропан", "C5H12", {0, 7, 8, 6, 6, 6, 1, 5}},
      {"н-Гексан", "C6H14", {8, 9, 9, 9, 9, 9, 1, 6}},
      {"2-Метилпентан", "C6H14", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"3-Метилпентан", "C6H14", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"2,2-Диметилбутан", "C6H14", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"2,3-Диметилбутан", "C6H14", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"н-Гептан", "C7H16", {0, 10, 10, 0, 0, 10, 1, 7}},
      {"н-Октан", "C8H18", {0, 0, 11, 0, 0, 11, 1, 8}},
      {"н-Нонан", "C9H20", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"н-Декан", "C10H22", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Этилен", "C2H4", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Пропилен", "C3H6", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"1-Бутен", "C4H8", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"цис-2-Бутен", "C4H8", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"транс-2-Бутен", "C4H8", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"2-Метилпропен", "C4H8", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"1-Пентен", "C5H10", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Пропадиен", "C3H4", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"1,2-Бутадиен", "C4H6", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"1,3-Бутадиен", "C4H6", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Ацетилен", "C2H2", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Циклопентан", "C5H10", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Метилциклопентан", "C6H12", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Этилциклопентан", "C7H14", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Циклогексан", "C6H12", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Метилциклогексан", "C7H14", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Этилциклогексан", "C8H16", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Бензол", "C6H6", {0, 0, 0, 0, 0, 12, 0, 0}},
      {"Толуол", "C7H8", {0, 0, 0, 0, 0, 13, 0, 0}},
      {"Этилбензол", "C8H10", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"о-Ксилол", "C8H10", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Метанол", "CH3OH", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Метантиол", "CH3SH", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Водород", "H2", {0, 0, 15, 0, 12, 16, 0, 0}},
      {"Вода", "H2O", {0, 15, 0, 0, 0, 0, 0, 0}},
      {"Сульфид водорода", "H2S", {10, 12, 13, 0, 0, 0, 0, 0}},
      {"Аммиак", "NH3", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Цианид водорода", "HCN", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Монооксид углерода", "CO", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Карбонил сульфид", "COS", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Дисульфид углерода", "CS2", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Гелий", "He", {0, 0, 14, 0, 11, 15, 0, 0}},
      {"Неон", "Ne", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Аргон", "Ar", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Азот", "N2", {12, 14, 17, 11, 13, 17, 0, 0}},
      {"Кислород", "O2", {11, 13, 16, 0, 14, 18, 0, 0}},
      {"Диоксид углерода", "CO2", {9, 11, 12, 10, 10, 14, 0, 0}},
      {"Диоксид серы", "SO2", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Монооксид диазота", "N2O", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Криптон", "Kr", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Ксенон", "Xe", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Воздух", "", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"C6+", "C6H14", {8, 9, 9, 9, 9, 9, 1, 6}},
      {"C7+", "C7H16", {9, 10, 10, 0, 0, 10, 1, 7}},
      {"C8+", "C8H18", {0, 0, 11, 0, 0, 11, 1, 8}},
};

}  // namespace

// 64 guard bytes of 0xA5 past the table catch any write beyond kCompTableBytes. The memcmp
// requires the load to copy kComponentTable byte for byte.
TEST(ComponentTable, LoadFillsExactlyTheTableSize) {
  std::vector<unsigned char> buf(kCompTableBytes + 64, 0xA5);
  LoadLibraryData30DLL(buf.data());
  for (std::size_t i = kCompTableBytes; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xA5) << "byte " << i;
  EXPECT_EQ(std::memcmp(buf.data(), kComponentTable, kCompTableBytes), 0);
}

TEST(ComponentTable, AnchorRowsAtTheirOffsets) {
  struct Anchor {
    int entry;
    double molarMass;
    double temp[3][4];  // Z, SumFactor, Hs, Hi at 0, 15, 20 °C
    double hs25, hi25;
  };
  // Entries 0, 3 and 40 are Метан, н-Бутан and Водород. EXPECT_EQ compares doubles exactly, so the
  // stored value must be the very double of each literal.
  const Anchor anchors[] = {
      {0, 16.043, {{0.9976, 0.0490, 892.97, 802.82}, {0.9980, 0.0447, 891.56, 802.69}, {0.9981, 0.0436, 891.09, 802.65}}, 890.63, 802.60},
      {3, 58.123, {{0.9572, 0.2069, 2883.82, 2658.45}, {0.9650, 0.1871, 2879.76, 2657.60}, {0.9682, 0.1783, 2878.57, 2657.45}}, 2877.40, 2657.32},
      {40, 2.0159, {{1.0006, -0.0040, 286.63, 241.56}, {1.0006, -0.0048, 286.15, 241.72}, {1.0006, -0.0051, 285.99, 241.76}}, 285.83, 241.81},
  };
  auto buf = LoadedTable();
  for (const Anchor& a : anchors) {
    SCOPED_TRACE("entry " + std::to_string(a.entry));
    EXPECT_EQ(At(buf, a.entry, kMolarMass), a.molarMass);
    const std::size_t fields[4] = {kZ, kSum, kHs, kHi};
    for (int t = 0; t < 3; ++t)
      for (int f = 0; f < 4; ++f) EXPECT_EQ(TempAt(buf, a.entry, t, fields[f]), a.temp[t][f]) << t << "/" << f;
    EXPECT_EQ(At(buf, a.entry, kHs25), a.hs25);
    EXPECT_EQ(At(buf, a.entry, kHi25), a.hi25);
  }
}

TEST(ComponentTable, NamesFormulasAndStoredRowBytes) {
  auto buf = LoadedTable();
  for (int i = 0; i < 62; ++i) {
    const EntryRow& e = kEntries[i];
    SCOPED_TRACE("entry " + std::to_string(i) + " " + e.name);
    EXPECT_EQ(TextAt(buf, i, kName, 25), W(e.name));
    EXPECT_EQ(TextAt(buf, i, kFormula, 10), e.formula);
    // Row bytes sit at kRows in the entry order of EntryRow::bytes.
    for (std::size_t b = 0; b < 8; ++b) EXPECT_EQ(buf[kEntry * i + kRows + b], e.bytes[b]) << "byte " << b;
    // The bytes after each terminator are zero.
    std::size_t nameLen = W(e.name).size(), formulaLen = std::strlen(e.formula);
    // W(e.name).size() is the stored length, so padding starts right after the converted name.
    for (std::size_t k = nameLen; k < 25; ++k) EXPECT_EQ(buf[kEntry * i + kName + k], 0);
    for (std::size_t k = formulaLen; k < 10; ++k) EXPECT_EQ(buf[kEntry * i + kFormula + k], 0);
  }
}

TEST(ComponentTable, PlusFractionsCopyTheirNormalAlkanes) {
  auto buf = LoadedTable();
  // C6+, C7+ and C8+ against н-Гексан, н-Гептан and н-Октан.
  const int pairs[][2] = {{59, 8}, {60, 13}, {61, 14}};
  for (const auto& p : pairs) {
    SCOPED_TRACE("entry " + std::to_string(p[0]));
    EXPECT_EQ(TextAt(buf, p[0], kFormula, 10), TextAt(buf, p[1], kFormula, 10));
    // Every physical field: molar mass, the three temperatures, Hs25, Hi25.
    EXPECT_EQ(std::memcmp(&buf[kEntry * p[0] + kMolarMass], &buf[kEntry * p[1] + kMolarMass], kRows - kMolarMass), 0);
    // Equal bytes would also pass if both entries were zero; a molar mass above 80 rules that out.
    EXPECT_GT(At(buf, p[0], kMolarMass), 80.0);
  }
}

TEST(ComponentTable, DeviationsFromTheStandard) {
  auto buf = LoadedTable();
  // Water: enthalpy of vaporisation in Hs, 0 in Hi.
  const double water[4] = {45.074, 44.433, 44.224, 44.016};
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(TempAt(buf, 41, t, kHs), water[t]);
    EXPECT_EQ(TempAt(buf, 41, t, kHi), 0.0);
  }
  EXPECT_EQ(At(buf, 41, kHs25), water[3]);
  EXPECT_EQ(At(buf, 41, kHi25), 0.0);
  // Carbon disulfide: Hi equals Hs.
  const double cs2[4] = {1104.06, 1104.32, 1104.41, 1104.49};
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(TempAt(buf, 47, t, kHs), cs2[t]);
    EXPECT_EQ(TempAt(buf, 47, t, kHi), cs2[t]);
  }
  EXPECT_EQ(At(buf, 47, kHs25), cs2[3]);
  EXPECT_EQ(At(buf, 47, kHi25), cs2[3]);
  // Dinitrogen monoxide, krypton, xenon, air: molar mass (and air's Z) only.
  struct Own { int entry; double molarMass; double z[3]; };
  // Only air has a compressibility factor here; every other physical field of these four entries
  // is zero.
  const Own own[] = {{55, 44.0129, {0, 0, 0}}, {56, 83.80, {0, 0, 0}}, {57, 131.29, {0, 0, 0}},
                     {58, 28.9626, {0.99941, 0.99958, 0.99963}}};
  for (const Own& o : own) {
    SCOPED_TRACE("entry " + std::to_string(o.entry));
    EXPECT_EQ(At(buf, o.entry, kMolarMass), o.molarMass);
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(TempAt(buf, o.entry, t, kZ), o.z[t]);
      EXPECT_EQ(TempAt(buf, o.entry, t, kSum), 0.0);
      EXPECT_EQ(TempAt(buf, o.entry, t, kHs), 0.0);
      EXPECT_EQ(TempAt(buf, o.entry, t, kHi), 0.0);
    }
    EXPECT_EQ(At(buf, o.entry, kHs25), 0.0);
    EXPECT_EQ(At(buf, o.entry, kHi25), 0.0);
  }
  // Air: empty formula, no row in any method.
  for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(buf[kEntry * 58 + kFormula + k], 0);
  for (std::size_t b = 0; b < 8; ++b) EXPECT_EQ(buf[kEntry * 58 + kRows + b], 0);
}

namespace {

// Hydrogen atoms of a formula such as "CH3OH" or "C10H22" ("He" is helium).
int HydrogenAtoms(const std::string& formula) {
  // An element is one character followed by lowercase letters, so "He" is read as one symbol and
  // not as H. Digits after it give the count, and no digits means 1. "CH3OH" gives 3 + 1 = 4.
  int count = 0;
  for (std::size_t i = 0; i < formula.size();) {
    std::string element(1, formula[i++]);
    while (i < formula.size() && std::islower(static_cast<unsigned char>(formula[i]))) element += formula[i++];
    int n = 0;
    while (i < formula.size() && std::isdigit(static_cast<unsigned char>(formula[i]))) n = n * 10 + (formula[i++] - '0');
    if (element == "H") count += n ? n : 1;
  }
  return count;
}

}  // namespace

TEST(ComponentTable, HydrogenAtomsOfFormulas) {
  struct Case { const char* formula; int h; } cases[] = {
      {"CH4", 4}, {"C10H22", 22}, {"CH3OH", 4}, {"CH3SH", 4}, {"HCN", 1}, {"H2", 2}, {"He", 0}, {"NH3", 3}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(HydrogenAtoms(c.formula), c.h) << c.formula;
}

// Hs - Hi is the heat of condensing the water formed: (H atoms / 2) x the
// water value of the same temperature, for every entry (0 without hydrogen).
TEST(ComponentTable, CalorificValuesAgreeWithTheWaterFormed) {
  // Entries whose calorific values are tabulated to 0.1 kJ/mol only.
  const int coarse[] = {20, 21, 22, 44};
  auto buf = LoadedTable();
  for (int i = 0; i < 62; ++i) {
    // Water is the reference value w for all other entries.
    if (i == 41) continue;  // water itself
    std::string formula = TextAt(buf, i, kFormula, 10);
    double half = HydrogenAtoms(formula) / 2.0;
    double tolerance = std::find(std::begin(coarse), std::end(coarse), i) != std::end(coarse) ? 0.07 : 0.015;
    // t = 3 reads the separately stored 25 °C pair. For example, Метан at 0 °C gives 892.97 -
    // 802.82 = 90.15 against 2 * 45.074 = 90.148, within 0.015.
    for (int t = 0; t < 4; ++t) {
      double hs = t < 3 ? TempAt(buf, i, t, kHs) : At(buf, i, kHs25);
      double hi = t < 3 ? TempAt(buf, i, t, kHi) : At(buf, i, kHi25);
      double w = t < 3 ? TempAt(buf, 41, t, kHs) : At(buf, 41, kHs25);
      EXPECT_NEAR(hs - hi, half * w, tolerance) << "entry " << i << " " << formula << " temperature " << t;
    }
  }
}

// A row-byte patch made on a loaded buffer must not survive the next load: loading rewrites every
// byte, the row bytes included.
TEST(ComponentTable, EveryLoadRestoresTheStoredRowBytes) {
  std::vector<unsigned char> buf(kCompTableBytes);
  LoadLibraryData30DLL(buf.data());
  const std::vector<unsigned char> stored = buf;
  // A patch as the start-up makes it for another method.
  buf[kEntry * 41 + kRows + 1] = 14;  // Row36 of water
  buf[kEntry * 59 + kRows + 1] = 0;   // Row36 of C6+
  buf[kEntry * 52 + kRows + 3] = 12;  // Row268_16 of oxygen
  LoadLibraryData30DLL(buf.data());
  EXPECT_EQ(buf, stored);
  // 15 and 9 are the stored Row36 bytes of water and C6+ from kEntries.
  EXPECT_EQ(buf[kEntry * 41 + kRows + 1], 15);
  EXPECT_EQ(buf[kEntry * 59 + kRows + 1], 9);
}
