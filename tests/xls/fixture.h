// A workbook that uses every record kind the writer produces: fonts with
// style, size and colour, cell formats with alignment, wrap and date
// formats, three sheets (one with a 31-character Cyrillic name), column
// widths, default and custom row heights, texts, numbers, blanks, merged
// areas, page set-up, and enough shared strings to need CONTINUE records.
#pragma once

#include <string>

#include "printer/xls/workbook.h"

namespace xlstest {

struct FixtureFormats {
  int value, title, titleCentre, date1, date2, big, red;
};

// 31 characters: the longest name a sheet may have.
inline const std::string kLongSheetName = "Параметры газа по ГОСТ 31369-08";
inline const std::string kWrappedText = "Первая строка\nвторая строка";
// 1 March 2023 12:30 and 2 January 2024 as day counts from 30.12.1899.
constexpr double kDateTime = 44986.520833333336;
constexpr double kDate = 45293.0;

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The many-strings part: `count` distinct Cyrillic texts.
inline std::string ManyText(int i) { return "Компонент номер " + std::to_string(i); }
constexpr int kManyStrings = 1500;

inline FixtureFormats BuildFixture(vestra::xls::Workbook& book) {
  using namespace vestra::xls;
  const int bold = book.AddFont(Font{"Arial", 200, true, false});
  const int small = book.AddFont(Font{"Arial", 180, false, false});
  const int bigFont = book.AddFont(Font{"Arial", 240, true, false});
  const int redFont = book.AddFont(Font{"Arial", 200, true, true, kColourRed});
  FixtureFormats f{};
  f.value = book.AddFormat(CellFormat{small, HAlign::Right, VAlign::Bottom, true});
  f.title = book.AddFormat(CellFormat{bold, HAlign::Left, VAlign::Bottom, false});
  f.titleCentre = book.AddFormat(CellFormat{bold, HAlign::Centre, VAlign::Centre, true});
  f.date1 = book.AddFormat(CellFormat{small, HAlign::Left, VAlign::Bottom, false, "dd.mm.yyyy hh:mm"});
  f.date2 = book.AddFormat(CellFormat{small, HAlign::Left, VAlign::Bottom, false, "dd.mm.yyyy"});
  f.big = book.AddFormat(CellFormat{bigFont, HAlign::Left, VAlign::Bottom, false});
  f.red = book.AddFormat(CellFormat{redFont, HAlign::Right, VAlign::Bottom, false});

  Sheet& s0 = book.sheets[0];
  s0.name = "Контроль градуировки";
  s0.SetColumnWidth(0, 5);
  s0.SetColumnWidth(1, 22);
  for (int c = 2; c <= 8; ++c) s0.SetColumnWidth(c, 16);
  s0.SetText(0, 0, "CorvanixVestra 1.2.10", f.title);
  s0.Merge(0, 0, 0, 1);
  s0.SetText(0, 2, "01.03.2023 12:30:00", f.title);
  s0.Merge(0, 2, 0, 9);
  s0.SetText(1, 0, "Контроль градуировки по МИ 01.11.30", f.big);
  s0.SetText(3, 0, kWrappedText, f.titleCentre);
  s0.SetRowHeight(3, 510);
  s0.SetNumber(4, 3, 12.34, f.value);
  s0.SetNumber(4, 4, -0.5, f.red);
  s0.SetNumber(4, 5, 1.2e12, f.value);
  s0.SetNumber(4, 6, 7, f.value);
  s0.SetText(4, 7, " -", f.value);
  s0.SetBlank(4, 8, f.value);
  s0.SetNumber(5, 4, kDateTime, f.date1);
  s0.SetNumber(5, 5, kDate, f.date2);
  // An integer in a merged area and one in a cell the area covers.
  s0.SetNumber(9, 1, 42, f.value);
  s0.SetNumber(9, 2, 7);
  s0.Merge(9, 1, 9, 3);
  s0.SetNumber(10, 0, 3);
  s0.Merge(10, 0, 11, 0);

  Sheet& s1 = book.AddSheet(kLongSheetName);
  s1.SetColumnWidth(0, 50);
  for (int i = 0; i < kManyStrings; ++i) s1.SetText(i, 0, ManyText(i));
  s1.SetText(0, 1, Repeat("Длинный текст ", 1000));   // 14,000 UTF-16 units
  s1.SetText(1, 1, Repeat("Latin text ", 2000));      // 22,000 single bytes
  s1.SetText(2, 1, Repeat("Я", 40000));                // cut to 32,767

  Sheet& s2 = book.AddSheet("Sheet3");
  s2.defaultColumnWidth = 10;
  s2.defaultRowHeight = 300;
  s2.page.landscape = true;
  s2.page.paperSize = 8;
  s2.page.scale = 80;
  s2.page.leftMargin = 0.5;
  s2.page.rightMargin = 0.4;
  s2.page.topMargin = 0.3;
  s2.page.bottomMargin = 0.2;
  s2.page.headerMargin = 0.1;
  s2.page.footerMargin = 0.15;
  s2.SetNumber(65535, 255, 1.5);
  s2.SetText(0, 0, "Угол");
  return f;
}

}  // namespace xlstest
