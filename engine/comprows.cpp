#include "engine/comprows.h"

#include "calclib/core/comptable.h"
#include "engine/shellglobals.h"

namespace vestra {

namespace {

constexpr int kKeep = -1;  // the byte keeps its stored value

// Row36 by method for methods 6 (МИ 01.11.63), 7 (МИ ФР.1.31.2013.14306),
// 8 (МИ 01.11.76) and 9 (МИ ФР.1.31.2013.15152).
struct Row36Patch {
  int entry;
  int row[4];
};

constexpr Row36Patch kRow36Patch[] = {
    {5, {7, 7, 7, 0}},              // н-Пентан
    {6, {kKeep, kKeep, kKeep, 0}},  // 2-Метилбутан
    {7, {0, 0, 0, 0}},              // 2,2-Диметилпропан
    {8, {8, 8, 8, 0}},              // н-Гексан
    {13, {9, 0, 9, 0}},             // н-Гептан
    {17, {0, 0, 0, 6}},             // Этилен
    {18, {0, 0, 0, 7}},             // Пропилен
    {27, {0, 0, 0, 8}},             // Ацетилен
    {40, {0, 0, 0, 9}},             // Водород
    {41, {14, 0, 14, 0}},           // Вода
    {42, {11, kKeep, 11, 0}},       // Сульфид водорода
    {45, {0, 0, 0, 10}},            // Монооксид углерода
    {51, {13, 10, 12, 0}},          // Азот
    {52, {12, 9, 13, 11}},          // Кислород
    {53, {0, 0, 10, 12}},           // Диоксид углерода
    {59, {kKeep, 0, 0, 0}},         // C6+
    {60, {kKeep, 0, 0, 0}},         // C7+
};

constexpr int kOxygen = 52;

void RestoreStoredRows(TYPE_COMP_PROPERTY* table) {
  for (int i = 0; i < kLibCount; ++i) {
    const TYPE_COMP_PROPERTY& s = kComponentTable[i];
    table[i].Row30 = s.Row30;
    table[i].Row36 = s.Row36;
    table[i].Row59 = s.Row59;
    table[i].Row268_16 = s.Row268_16;
    table[i].Row268 = s.Row268;
    table[i].Row269 = s.Row269;
  }
}

}  // namespace

void PatchComponentRows(TYPE_COMP_PROPERTY* table, int method) {
  RestoreStoredRows(table);
  if (method == 5) table[kOxygen].Row268_16 = 12;
  if (method < 6 || method > 9) return;
  for (const auto& p : kRow36Patch) {
    const int row = p.row[method - 6];
    if (row != kKeep) table[p.entry].Row36 = static_cast<uint8_t>(row);
  }
}

void PatchComponentRows() { PatchComponentRows(ComponentTable, CurrentMethod); }

void LoadComponentTable() {
  LoadLibraryData30DLL(reinterpret_cast<unsigned char*>(ComponentTable));
}

}  // namespace vestra
