/*
 * Holds per-method column layouts for the six result lists as static tables, each built once on
 * first use, and answers width, caption and flag queries over them. Each table is an array of ten
 * layouts indexed by method. BuildTable copies each LayoutRow into the slot of every method it
 * lists, and any slot no row names keeps a default layout with zero sections and columns.
 * ResultLayout picks the table and the slot, and the pixel, caption and flag helpers then read
 * single columns of the layout it returns.
 */
#include "shell/core/resultlayout.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace vestra {
namespace {

// A caption's two lines; a null second line means a one-line caption.
struct C {
  const char* line1;
  const char* line2;
};
// Blank caption with an empty first line and no second line, used for hidden or unlabelled
// sections.
constexpr C kBlank{"", nullptr};

// One column of a table row: caption, width and up to two flag rows.
ResultColumn Col(C caption, int width, int flag1 = kNoFlagRow, int flag2 = kNoFlagRow) {
  ResultColumn c;
  c.line1 = caption.line1;
  c.line2 = caption.line2;
  c.width = width;
  // Unused flag slots stay kNoFlagRow (-1), which ResultCellFlagged skips.
  c.flagRows[0] = flag1;
  c.flagRows[1] = flag2;
  return c;
}

// One row of a list's table: the methods it covers and their layout.
struct LayoutRow {
  // Method numbers are used directly as indexes into the ten-slot table, so each must lie in 0..9.
  std::initializer_list<int> methods;
  // The number of fields an item draws, which can be fewer than the entries in cols; method 5's
  // composition row draws 3 of its 5 sections.
  int columns;
  std::initializer_list<ResultColumn> cols;
};

using Table = std::array<ResultListLayout, 10>;

// sections and pixels apply to every row of the table; when two rows list the same method, the
// later row overwrites the earlier one.
Table BuildTable(int sections, bool pixels, std::initializer_list<LayoutRow> rows) {
  Table t{};
  for (const LayoutRow& row : rows) {
    ResultListLayout l;
    l.sections = sections;
    l.columns = row.columns;
    l.pixelWidths = pixels;
    int i = 0;
    // Sections beyond the entries of cols keep ResultColumn defaults: empty caption and width 0,
    // so they are hidden.
    for (const ResultColumn& c : row.cols) l.column[static_cast<std::size_t>(i++)] = c;
    // One identical layout is copied into the slot of every method the row lists.
    for (int m : row.methods) t[static_cast<std::size_t>(m)] = l;
  }
  return t;
}

// Name column shared by every list except the stability list, 22 units wide.
const ResultColumn kName = Col({"Компонент", nullptr}, 22);

constexpr C kConcMol{"Концентрация,", "молярн. %"};
constexpr C kConcVol{"Концентрация,", "обьемная доля %"};
constexpr C kError{"Погрешность,", "%"};
constexpr C kExpanded{"Расширенная абсолютная", "неопределенность, %"};
constexpr C kDivergence{"Расхождение,", "%"};
constexpr C kNormDivergence{"Норматив", "расхождения, %"};
constexpr C kRelRange{"Относительный", "размах, %"};
constexpr C kNormRelRange{"Норматив отн.", "размаха, %"};
constexpr C kNormRange{"Норматив", "размаха, %"};
constexpr C kNormRelSko{"Норматив", "отн.СКО, %"};

const Table& CompTable() {
  // Five sections, with every method 0..9 covered. Methods 5 and 9 draw 3 fields and hide columns
  // 3 and 4 with width 0, yet column 3 keeps the divergence flag row.
  static const Table t = BuildTable(5, false, {
      {{0, 1, 6, 7}, 5, {kName, Col(kConcMol, 15, bFlagCompConc), Col(kError, 15),
                         Col(kDivergence, 15, bFlagCompDivergence), Col(kNormDivergence, 17)}},
      {{2}, 5, {kName, Col({"Значение", "молярной доли, %"}, 18, bFlagCompConc), Col(kError, 25),
                Col(kDivergence, 15, bFlagCompDivergence), Col(kNormDivergence, 17)}},
      {{3, 4}, 5, {kName, Col(kConcMol, 15, bFlagCompConc), Col(kExpanded, 25),
                   Col(kRelRange, 15, bFlagCompDivergence), Col(kNormRelRange, 17)}},
      {{5}, 3, {kName, Col(kConcMol, 15, bFlagCompConc), Col(kExpanded, 25),
                Col(kBlank, 0, bFlagCompDivergence), Col(kBlank, 0)}},
      {{8}, 5, {kName, Col(kConcMol, 15, bFlagCompConc), Col(kExpanded, 26),
                Col(kDivergence, 15, bFlagCompDivergence), Col(kNormDivergence, 17)}},
      {{9}, 3, {kName, Col(kConcVol, 20, bFlagCompConc), Col(kError, 15),
                Col(kBlank, 0, bFlagCompDivergence), Col(kBlank, 0)}},
  });
  return t;
}

// The composition list's columns 3 and 4 are never narrower than 50 pixels
// where they are shown.
const Table& CompTableWithMinimums() {
  // Works on a copy of CompTable, so the plain table is unchanged. Only columns of non-zero width
  // get the 50-pixel minimum, so the hidden columns 3 and 4 of methods 5 and 9 stay unsized.
  static const Table t = [] {
    Table m = CompTable();
    for (ResultListLayout& l : m)
      for (std::size_t c : {3u, 4u})
        if (l.column[c].width > 0) l.column[c].minPixels = 50;
    return m;
  }();
  return t;
}

const Table& ParamGasTable() {
  // These three columns are rebuilt on every call, but they only feed the static initializer on
  // the first call.
  const ResultColumn param = Col({"Параметр", nullptr}, 46);
  const ResultColumn value = Col({"Значение", nullptr}, 16);
  const ResultColumn repeat = Col({"Сходимость,", "абс. ед."}, 17);
  // Covers methods 0..9. Method 2 draws 3 fields, yet its fifth section keeps a 25-unit width
  // under a blank caption, so ResultColumnPixels gives it room.
  static const Table t = BuildTable(5, false, {
      {{0, 1, 6}, 4, {param, value, repeat, Col({"Погрешность, абс. ед.", nullptr}, 25, bFlagParamGas),
                      Col(kBlank, 0)}},
      {{3, 4}, 4, {param, value, repeat, Col(kExpanded, 25, bFlagParamGas), Col(kBlank, 0)}},
      {{2}, 3, {param, Col({"Значение физико-", "химического показателя"}, 23),
                Col({"Значение расширенной неоп-", "ределенности Приложение N"}, 27),
                Col(kBlank, 0, bFlagParamGas), Col(kBlank, 25)}},
      {{5}, 3, {param, value, Col(kExpanded, 25), Col(kBlank, 0, bFlagParamGas), Col(kBlank, 0)}},
      {{7}, 5, {param, value, repeat,
                Col({"Неопределенность, абс. ед.", "Приложение N"}, 25, bFlagParamGas),
                Col({"Неопределенность, абс. ед.", "Приложение M"}, 25)}},
      {{8}, 3, {param, value, Col({"Погрешность, абс. ед.", nullptr}, 25), Col(kBlank, 0, bFlagParamGas),
                Col(kBlank, 0)}},
      // The page is not shown for method 9.
      {{9}, 4, {param, Col(kBlank, 16), Col(kBlank, 17), Col(kBlank, 25, bFlagParamGas), Col(kBlank, 0)}},
  });
  return t;
}

// One table serves the start and the settings' OK alike: where the re-layout
// after a method change sets other widths than the lists' own design
// (calibration columns 5 and 6 of methods 2 to 5, column 4 of the gas
// properties for method 2), the re-layout's widths are the ones kept. A
// caption wider than its column (method 2's "Норматив относитель-" in 17u)
// widens the column when it is laid out.
const Table& GradTable() {
  // Short aliases for the three flag rows of the calibration list.
  constexpr int r3 = bFlagGradRelSKO, r4 = bFlagGradRangeArea, r5 = bFlagGradMolRange;
  constexpr C normRelRange{"Норматив относитель-", "ного размаха, %"};
  // Seven sections, with every method 0..9 covered. The 5-field layouts hide their last two
  // sections. A column carrying both r3 and r4 is marked when either row flags the item; r5 marks
  // one more column in methods 3 to 5, 8 and 9.
  static const Table t = BuildTable(7, false, {
      {{0, 1, 6}, 5, {kName, Col({"Концентрация", "средняя, молярн. %"}, 19), Col({"СКО, %", nullptr}, 15),
                      Col({"Относительное", "СКО, %"}, 17, r3, r4),
                      Col({"Норматив относитель-", "ного СКО, %"}, 22), Col(kBlank, 0), Col(kBlank, 0)}},
      {{7}, 5, {kName, Col({"Размах", "Кград, %"}, 19), Col({"Ксред.град", nullptr}, 15),
                Col(kRelRange, 17, r3, r4), Col(normRelRange, 22), Col(kBlank, 0), Col(kBlank, 0)}},
      {{2}, 7, {kName, Col({"K1 град", nullptr}, 15), Col({"K2 град", nullptr}, 15),
                Col({"K3 град", nullptr}, 15), Col({"Ксред.град", nullptr}, 19), Col(kRelRange, 22, r3, r4),
                Col(normRelRange, 17)}},
      {{3, 4, 5}, 7, {kName, Col({"Размах", "площадей, %"}, 15), Col(kNormRange, 15, r3, r4),
                      Col({"Молярная", "доля, %"}, 15), Col({"Молярная доля", "в ГСО, %"}, 19),
                      Col({"Размах молярных", "долей, %"}, 22, r5), Col(kNormRange, 17)}},
      {{8}, 7, {kName, Col({"Концентрация 1,", "молярн. %"}, 17), Col({"Концентрация 2,", "молярн. %"}, 17),
                Col({"Концентрация 3,", "молярн. %"}, 17), Col({"Концентрация", "сред.молярн. %"}, 17, r5),
                Col({"Отн.стандартное", "отклонение, %"}, 17, r3, r4),
                Col({"Норматив отн.станд.", "отклонения, %"}, 21)}},
      {{9}, 7, {kName, Col({"Концентрация 1,", "обьем. доля %"}, 18),
                Col({"Концентрация 2,", "обьем. доля %"}, 18), Col({"Концентрация 3,", "обьем. доля %"}, 18),
                Col({"Концентрация", "средняя, %"}, 16, r5), Col({"Относительное", "СКО, %"}, 16, r3, r4),
                Col(kNormRelSko, 14)}},
  });
  return t;
}

const Table& AccuracyTable() {
  // Methods 0 to 8 share one layout; method 9 differs only in its concentration captions and
  // widths.
  static const Table t = BuildTable(5, false, {
      {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 5,
       {kName, Col(kConcMol, 15, bFlagAccuracyConc),
        Col({"Концентрация ПГС,", "молярн. %"}, 20, bFlagAccuracyControlConc),
        Col(kDivergence, 15, bFlagAccuracyDivergence), Col(kNormDivergence, 17)}},
      {{9}, 5, {kName, Col(kConcVol, 20, bFlagAccuracyConc),
                Col({"Концентрация ПГС,", "обьемная доля %"}, 20, bFlagAccuracyControlConc),
                Col(kDivergence, 15, bFlagAccuracyDivergence), Col(kNormDivergence, 17)}},
  });
  return t;
}

const Table& ControlTable() {
  constexpr C conc1{"Концентрация 1,", "молярн. %"};
  constexpr C conc2{"Концентрация 2,", "молярн. %"};
  // Width-0 section that pads the 5-field layouts out to the nine sections of this list.
  const ResultColumn hidden = Col(kBlank, 0);
  // Covers methods 0..9. Methods 8 and 3 to 5 fill all nine sections; the rest draw five and hide
  // the other four.
  static const Table t = BuildTable(9, false, {
      // The tab is not shown for method 7.
      {{0, 1, 6, 7}, 5, {kName, Col(conc1, 17, bFlagControlConc1), Col(conc2, 17, bFlagControlConc2),
                         Col(kDivergence, 15, bFlagControlDivergence), Col(kNormDivergence, 17), hidden,
                         hidden, hidden, hidden}},
      {{2}, 5, {kName, Col(conc1, 18, bFlagControlConc1), Col(conc2, 18, bFlagControlConc2),
                Col(kDivergence, 16, bFlagControlDivergence), Col(kNormDivergence, 18), hidden, hidden,
                hidden, hidden}},
      {{9}, 5, {kName, Col({"Концентрация 1,", "обьемная доля %"}, 20, bFlagControlConc1),
                Col({"Концентрация 2,", "обьемная доля %"}, 20, bFlagControlConc2),
                Col(kDivergence, 15, bFlagControlDivergence), Col(kNormDivergence, 17), hidden, hidden,
                hidden, hidden}},
      {{8}, 9, {kName, Col(conc1, 18, bFlagControlConc1), Col(conc2, 18, bFlagControlConc2),
                Col(kDivergence, 16, bFlagControlDivergence), Col(kNormDivergence, 18), Col(kConcMol, 18),
                Col({"Концентрация ПГС,", "молярн. %"}, 19),
                Col({"Размах молярных", "долей %"}, 18, bFlagControlDivergence76), Col(kNormRange, 14)}},
      {{3, 4, 5}, 9, {kName, Col({"Отн.СКО площадей", "ГСО-1, %"}, 19, bFlagFirstGradRelSKO1),
                      Col(kNormRelSko, 14), Col({"Отн.СКО площадей", "ГСО-2, %"}, 19, bFlagFirstGradRelSKO2),
                      Col(kNormRelSko, 14), Col({"Размах молярных", "долей 1, %"}, 18, bFlagFirstGradMolRange1),
                      Col(kNormRange, 14), Col({"Размах молярных", "долей 2, %"}, 18, bFlagFirstGradMolRange2),
                      Col(kNormRange, 14)}},
  });
  return t;
}

const Table& StabGradTable() {
  // pixels is true, so the widths are pixels and ResultColumnPixels ignores unit. One layout
  // serves all ten methods, with its own 140-pixel name column in place of kName.
  static const Table t = BuildTable(5, true, {
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 5,
       {Col({"Компонент", nullptr}, 140), Col(kConcVol, 110), Col({"Концентрация", "ГСО, %"}, 100),
        Col(kRelRange, 100, bFlagStabGradRange), Col(kNormRelRange, 100)}},
  });
  return t;
}

}  // namespace

const ResultListLayout& ResultLayout(ResultList list, int method) {
  // A method out of range, such as -1 or 12, reads method 0's slot instead of indexing past the
  // array.
  const std::size_t m = (method >= 0 && method <= 9) ? static_cast<std::size_t>(method) : 0;
  switch (list) {
    case ResultList::Comp: return CompTableWithMinimums()[m];
    case ResultList::ParamGas: return ParamGasTable()[m];
    case ResultList::Grad: return GradTable()[m];
    case ResultList::Accuracy: return AccuracyTable()[m];
    case ResultList::Control: return ControlTable()[m];
    case ResultList::StabGrad: return StabGradTable()[m];
  }
  // Reached only for a ResultList value outside the listed enumerators; it falls back to the
  // composition list.
  return CompTableWithMinimums()[m];
}

int ResultColumnPixels(const ResultListLayout& layout, int column, int unit, int captionNeed) {
  // An out-of-range column gives 0, the same as a hidden one.
  if (column < 0 || column >= kMaxResultColumns) return 0;
  const ResultColumn& c = layout.column[static_cast<std::size_t>(column)];
  // Width 0 hides the section even when minPixels or captionNeed is non-zero.
  if (c.width == 0) return 0;
  // Width 15 with unit 8 gives 120, and with minPixels 50 and captionNeed 130 the result is 130;
  // in pixel layouts the width is used as is.
  return std::max({layout.pixelWidths ? c.width : c.width * unit, c.minPixels, captionNeed});
}

int ResizedColumnPixels(const ResultListLayout& layout, int column, int requested) {
  // An out-of-range column passes the request through unchanged.
  if (column < 0 || column >= kMaxResultColumns) return requested;
  // Hidden columns have minPixels 0, so any drag stands for them; composition column 3 dragged to
  // 30 stays at 50.
  return std::max(requested, layout.column[static_cast<std::size_t>(column)].minPixels);
}

std::string ColumnCaptionText(const ResultColumn& column) {
  // A null line1 is read as empty, so a blank caption yields empty text.
  std::string text = column.line1 != nullptr ? column.line1 : "";
  // {"Погрешность,", "%"} yields "Погрешность,\n%".
  if (column.line2 != nullptr) text += std::string("\n") + column.line2;
  return text;
}

bool ResultCellFlagged(const ResultListLayout& layout, int column, int item,
                       const uint8_t (&flags)[kResultFlagRows][kResultFlagLines]) {
  // Both column and item are bounds-checked, so the reads stay inside the layout and flags arrays.
  if (column < 0 || column >= kMaxResultColumns || item < 0 || item >= kResultFlagLines) return false;
  // Both flag rows are checked, and kNoFlagRow or any row outside kResultFlagRows is skipped.
  for (int row : layout.column[static_cast<std::size_t>(column)].flagRows) {
    if (row >= 0 && row < kResultFlagRows && flags[row][item] != 0) return true;
  }
  return false;
}

}  // namespace vestra
