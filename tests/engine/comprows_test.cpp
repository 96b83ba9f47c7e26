// Per-method row bytes of the program's reference table.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calclib/core/comptable.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/comprows.h"
#include "engine/shellglobals.h"

namespace vestra {
namespace {

using Table = std::vector<TYPE_COMP_PROPERTY>;

// Checks how PatchComponentRows rewrites the component table for a method. Stored loads the
// library's stored table of kLibCount entries. Expected builds from it the table a method must
// yield: the Row36 bytes from kRow36ByMethod and, for method 5, Row268_16 of entry 52. SameBytes
// compares the first kCompTableBytes raw bytes. The tests pin the names of the patched entries,
// the whole table for each method 0 to 9, the rows methods 8 and 9 read, that each patch starts
// again from the stored rows, and that the global ComponentTable follows CurrentMethod.
Table Stored() {
  Table t(kLibCount);
  LoadLibraryData30DLL(reinterpret_cast<unsigned char*>(t.data()));
  return t;
}

// Row36 by entry, column by column as the methods' norm tables give them
// (entries not named keep their stored byte).
const std::map<int, std::map<int, int>> kRow36ByMethod = {
    {6, {{5, 7}, {7, 0}, {8, 8}, {13, 9}, {17, 0}, {18, 0}, {27, 0}, {40, 0}, {41, 14},
         {42, 11}, {45, 0}, {51, 13}, {52, 12}, {53, 0}}},
    {7, {{5, 7}, {7, 0}, {8, 8}, {13, 0}, {17, 0}, {18, 0}, {27, 0}, {40, 0}, {41, 0},
         {45, 0}, {51, 10}, {52, 9}, {53, 0}, {59, 0}, {60, 0}}},
    {8, {{5, 7}, {7, 0}, {8, 8}, {13, 9}, {17, 0}, {18, 0}, {27, 0}, {40, 0}, {41, 14},
         {42, 11}, {45, 0}, {51, 12}, {52, 13}, {53, 10}, {59, 0}, {60, 0}}},
    {9, {{5, 0}, {6, 0}, {7, 0}, {8, 0}, {13, 0}, {17, 6}, {18, 7}, {27, 8}, {40, 9},
         {41, 0}, {42, 0}, {45, 10}, {51, 0}, {52, 11}, {53, 12}, {59, 0}, {60, 0}}},
};

// Methods 0 to 4 get the stored table unchanged, and entries a method's map leaves out keep their
// stored byte; method 6 sets entry 53 to 0 and method 8 sets it to 10, as the second test checks
// directly.
Table Expected(int method) {
  Table t = Stored();
  // Method 5 changes no Row36 byte, only Row268_16 of entry 52, which it sets to 12.
  if (method == 5) t[52].Row268_16 = 12;
  auto it = kRow36ByMethod.find(method);
  if (it != kRow36ByMethod.end())
    for (const auto& [entry, row] : it->second) t[static_cast<size_t>(entry)].Row36 = static_cast<uint8_t>(row);
  return t;
}

// Compares raw bytes, padding included, over kCompTableBytes; both tables must span at least that
// many bytes.
bool SameBytes(const Table& a, const Table& b) {
  return std::memcmp(a.data(), b.data(), kCompTableBytes) == 0;
}

TEST(ComponentRows, PatchedEntriesAreTheNamedComponents) {
  // The entries numbered here are the ones the patch maps touch, so a table whose entries moved
  // fails by name rather than by row.
  const std::map<int, const char*> names = {
      {5, "н-Пентан"}, {6, "2-Метилбутан"}, {7, "2,2-Диметилпропан"}, {8, "н-Гексан"},
      {13, "н-Гептан"}, {17, "Этилен"}, {18, "Пропилен"}, {27, "Ацетилен"}, {40, "Водород"},
      {41, "Вода"}, {42, "Сульфид водорода"}, {45, "Монооксид углерода"}, {51, "Азот"},
      {52, "Кислород"}, {53, "Диоксид углерода"}, {59, "C6+"}, {60, "C7+"}};
  Table t = Stored();
  // Names are checked in the stored table, before any patch, against W of each name.
  for (const auto& [entry, name] : names)
    EXPECT_EQ(FieldText(t[static_cast<size_t>(entry)].Name), W(name)) << entry;
}

TEST(ComponentRows, EachMethodGetsExactlyItsRows) {
  // Each method patches a fresh stored table; methods without a map entry must leave every byte as
  // stored, apart from method 5's one change.
  for (int method = 0; method <= 9; ++method) {
    SCOPED_TRACE(method);
    Table t = Stored();
    PatchComponentRows(t.data(), method);
    EXPECT_TRUE(SameBytes(t, Expected(method)));
  }
  // Patching one table twice: method 6 writes 0 to entry 53 and method 8 then writes 10, so a
  // later patch can raise a byte that an earlier one cleared.
  Table t = Stored();
  PatchComponentRows(t.data(), 6);
  EXPECT_EQ(t[53].Row36, 0);   // carbon dioxide: 0 for method 6
  PatchComponentRows(t.data(), 8);
  EXPECT_EQ(t[53].Row36, 10);  // and 10 for method 8
}

// The libraries of methods 8 and 9 read only Row36: after the patch exactly
// these components, by name, have a row, and every other entry has none.
TEST(ComponentRows, Methods76And15152SeeOnlyTheirOwnComponents) {
  // For methods 8 and 9, every entry with a nonzero Row36 after the patch, keyed by its UTF-8
  // name, must form exactly this list; rows 1 to 5 of both methods come from the stored table, the
  // rest from the patch.
  const std::map<int, std::map<std::string, int>> rows = {
      {8, {{"Метан", 1}, {"Этан", 2}, {"Пропан", 3}, {"2-Метилпропан", 4}, {"н-Бутан", 5},
           {"2-Метилбутан", 6}, {"н-Пентан", 7}, {"н-Гексан", 8}, {"н-Гептан", 9},
           {"Диоксид углерода", 10}, {"Сульфид водорода", 11}, {"Азот", 12}, {"Кислород", 13},
           {"Вода", 14}}},
      {9, {{"Метан", 1}, {"Этан", 2}, {"Пропан", 3}, {"2-Метилпропан", 4}, {"н-Бутан", 5},
           {"Этилен", 6}, {"Пропилен", 7}, {"Ацетилен", 8}, {"Водород", 9},
           {"Монооксид углерода", 10}, {"Кислород", 11}, {"Диоксид углерода", 12}}},
  };
  for (const auto& [method, expected] : rows) {
    SCOPED_TRACE(method);
    Table t = Stored();
    PatchComponentRows(t.data(), method);
    std::map<std::string, int> seen;
    // Names are the map keys, so two nonzero entries with one name would collapse into one.
    for (const TYPE_COMP_PROPERTY& e : t)
      if (e.Row36 != 0) seen[Cp1251ToUtf8(FieldText(e.Name))] = e.Row36;
    EXPECT_EQ(seen, expected);
  }
}

TEST(ComponentRows, ChangeOfMethodStartsFromTheStoredRows) {
  // All 100 ordered pairs: after the second patch the table must equal Expected(second) whatever
  // the first method wrote; for example, method 9's row 6 at entry 17 must return to its stored
  // byte when method 5 follows.
  for (int first = 0; first <= 9; ++first) {
    for (int second = 0; second <= 9; ++second) {
      SCOPED_TRACE(testing::Message() << first << " then " << second);
      Table t = Stored();
      PatchComponentRows(t.data(), first);
      PatchComponentRows(t.data(), second);
      EXPECT_TRUE(SameBytes(t, Expected(second)));
    }
  }
}

TEST(ComponentRows, ProgramCopyFollowsTheCurrentMethod) {
  // The program's own copy is loaded first; the argument-free patch then works on ComponentTable
  // for CurrentMethod.
  LoadComponentTable();
  CurrentMethod = 9;
  PatchComponentRows();
  CurrentMethod = 5;
  PatchComponentRows();
  // kLibCount entries are copied out of the global so that SameBytes can compare them with
  // Expected(5).
  Table t(ComponentTable, ComponentTable + kLibCount);
  EXPECT_TRUE(SameBytes(t, Expected(5)));
  // Reset so that later tests in the process start at method 0.
  CurrentMethod = 0;
}

}  // namespace
}  // namespace vestra
