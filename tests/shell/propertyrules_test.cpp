// The settings dialog's rules without widgets: page tree and controls by
// method, rounding boxes, key filters, passport types, file names and the
// checks that OK and the page navigation run.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/propertyrules.h"

namespace vestra {
namespace {

// Collects the page of each node that PropertyNodes gives for the method, in tree order, so a
// whole tree layout can be compared in one step.
std::vector<int> Pages(int method, bool picked) {
  std::vector<int> pages;
  for (const PropertyNode& n : PropertyNodes(method, picked)) pages.push_back(n.page);
  return pages;
}

std::string Caption(int method, bool picked, int page) {
  for (const PropertyNode& n : PropertyNodes(method, picked))
    if (n.page == page) return n.caption;
  return "<none>";
}

// Methods 0, 1, 6 and 8 show all eight pages. Method 2 drops accuracy and passport, and 3 through
// 5 drop only passport. Method 7 drops control but keeps passport. Method 9 replaces archive and
// passport with the stability page. Picking a method in the dialog never changes which pages
// appear.
TEST(PropertyTree, NodesByMethod) {
  const std::vector<int> full = {kPageGeneral, kPageCalc, kPageGrad, kPageAccuracy,
                                 kPageControl, kPageArch, kPagePasport, kPageProtect};
  const struct {
    int method;
    std::vector<int> pages;
  } cases[] = {
      {0, full},
      {1, full},
      {2, {kPageGeneral, kPageCalc, kPageGrad, kPageControl, kPageArch, kPageProtect}},
      {3, {kPageGeneral, kPageCalc, kPageGrad, kPageAccuracy, kPageControl, kPageArch, kPageProtect}},
      {4, {kPageGeneral, kPageCalc, kPageGrad, kPageAccuracy, kPageControl, kPageArch, kPageProtect}},
      {5, {kPageGeneral, kPageCalc, kPageGrad, kPageAccuracy, kPageControl, kPageArch, kPageProtect}},
      {6, full},
      {7, {kPageGeneral, kPageCalc, kPageGrad, kPageAccuracy, kPageArch, kPagePasport, kPageProtect}},
      {8, full},
      {9, {kPageGeneral, kPageCalc, kPageGrad, kPageAccuracy, kPageControl, kPageStabGrad, kPageProtect}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Pages(c.method, false), c.pages) << "method " << c.method;
    EXPECT_EQ(Pages(c.method, true), c.pages) << "picked method " << c.method;
  }
}

// The node caption comes from the tree and the page caption from PropertyPageCaption. They differ
// only for a method picked in the dialog: 9's accuracy node and 7's passport node are renamed
// while the page keeps its heading.
TEST(PropertyTree, CaptionsByMethod) {
  const struct {
    int method;
    bool picked;
    int page;
    const char* node;
    const char* pageCaption;
  } cases[] = {
      {0, false, kPageCalc, "Расчет по МИ 01.11.30", "Расчет по МИ 01.11.30"},
      {0, false, kPageAccuracy, "Контроль качества измерений", "Контроль качества измерений"},
      {3, false, kPageAccuracy, "Контроль правильности измерений", "Контроль правильности измерений"},
      {4, true, kPageControl, "Контроль первичной градуировки", "Контроль первичной градуировки"},
      {9, false, kPageAccuracy, "Контроль точности измерений", "Контроль точности измерений"},
      // Picked in the dialog, method 9 renames only the node.
      {9, true, kPageAccuracy, "Контроль точности измерений", "Контроль качества измерений"},
      {9, true, kPageStabGrad, "Контроль стабильности", "Контроль стабильности"},
      {7, false, kPagePasport, "Паспорт качества", "Паспорт качества"},
      {7, true, kPagePasport, "Паспорт анализа", "Паспорт качества"},
      {2, true, kPageProtect, "Защита программы", "Защита программы"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Caption(c.method, c.picked, c.page), c.node) << c.method << " page " << c.page;
    EXPECT_EQ(PropertyPageCaption(c.page, c.method, c.picked), c.pageCaption) << c.method << " page " << c.page;
  }
}

// Each row gives the ten controls as 0 or 1, in the order of the comment above. Method 9 shows
// only labQuality, and only 8 has control2File. Only 3 shows inO2, and coef appears for 0, 1, 6
// and 8.
TEST(PropertyTree, ControlsByMethod) {
  // gradFile, firstGradFiles, control2File, coef, inO2, temperatures, reportBoxes, idealGas, labQuality, digitNoGost
  const struct {
    int method;
    bool shown[10];
  } cases[] = {
      {0, {0, 0, 0, 1, 0, 1, 1, 1, 0, 1}}, {1, {0, 0, 0, 1, 0, 1, 1, 1, 0, 1}}, {2, {1, 0, 0, 0, 0, 1, 1, 1, 0, 1}},
      {3, {1, 1, 0, 0, 1, 1, 1, 1, 0, 1}}, {4, {1, 1, 0, 0, 0, 1, 1, 1, 0, 1}}, {5, {1, 1, 0, 0, 0, 1, 1, 1, 0, 1}},
      {6, {0, 0, 0, 1, 0, 1, 1, 1, 0, 1}}, {7, {0, 0, 0, 0, 0, 1, 1, 1, 0, 1}}, {8, {0, 0, 1, 1, 0, 0, 1, 0, 0, 1}},
      {9, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    const PropertyControls p = PropertyControlsFor(c.method);
    const bool got[10] = {p.gradFile, p.firstGradFiles, p.control2File, p.coef, p.inO2, p.temperatures,
                          p.reportBoxes, p.idealGas, p.labQuality, p.digitNoGost};
    // The control's position in `got` is printed, so a failure names which of the ten flags
    // differs.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], c.shown[i]) << "method " << c.method << " control " << i;
  }
}

TEST(PropertyTree, CompZuvTextAndRounding) {
  // Indexed by method number; methods 2, 7 and 9 get the caption with no standard named.
  const char* texts[10] = {"Таблица компонентов МИ 01.11.30",  "Таблица компонентов МИ 01.11.36",
                           "Таблица компонентов",              "Таблица компонентов М-МВИ-268-13",
                           "Таблица компонентов М-МВИ-269-13", "Таблица компонентов МИ-268-16",
                           "Таблица компонентов МИ 01.11.63",  "Таблица компонентов",
                           "Таблица компонентов МИ 01.11.76",  "Таблица компонентов"};
  for (int m = 0; m < 10; ++m) EXPECT_EQ(CompZuvText(m), texts[m]) << m;
  // Rounding to decimals only with the standard's rounding off, always for 9.
  const struct {
    bool noGost;
    int method;
    bool on;
  } rounding[] = {{false, 0, false}, {true, 0, true}, {false, 9, true}, {true, 9, true}, {false, 8, false}};
  for (const auto& r : rounding) {
    const RoundingBoxes b = RoundingBoxesFor(r.noGost, r.method);
    EXPECT_EQ(b.enabled, r.on) << r.noGost << " " << r.method;
    EXPECT_EQ(b.checked, r.on) << r.noGost << " " << r.method;
  }
}

// The report boxes through a run of layouts: the opening (not picked) and
// the methods picked after it. A box that a method clears gets back what it
// showed before, whichever methods were picked in between.
TEST(PropertyTree, ReportBoxesComeBackWhenTheirMethodIsPickedAgain) {
  using Boxes = std::array<bool, kReportBoxCount>;
  const Boxes all{true, true, true, true, true};
  const Boxes none{};
  // Only box 3 cleared: the boxes method 8 shows.
  const Boxes noIdeal{true, true, true, false, true};
  struct Step {
    int method;
    bool picked;
    Boxes shown;
  };
  struct Case {
    const char* name;
    Boxes stored;
    std::vector<Step> steps;
  } cases[] = {
      {"3, 9, 3", all, {{3, false, all}, {9, true, none}, {3, true, all}}},
      {"3, 9, 0, 9, 8, 0", all, {{3, false, all}, {9, true, none}, {0, true, all}, {9, true, none}, {8, true, noIdeal}, {0, true, all}}},
      {"3, 8, 9, 3", all, {{3, false, all}, {8, true, noIdeal}, {9, true, none}, {3, true, all}}},
      {"8 at opening, 0", all, {{8, false, noIdeal}, {0, true, all}}},
      // Opening with 9 keeps what is stored (an OK with nothing touched
      // stores it again); picking another method shows it.
      {"9 at opening, 0", all, {{9, false, all}, {0, true, all}}},
      {"9 at opening, 0, 9, 3", noIdeal, {{9, false, noIdeal}, {0, true, noIdeal}, {9, true, none}, {3, true, noIdeal}}},
      {"nothing ticked", none, {{0, false, none}, {9, true, none}, {8, true, none}, {1, true, none}}},
  };
  // Each case starts from the stored boxes and feeds each step's result into the next call, so
  // memory of what a method cleared is carried in the ReportBoxes value. In "3, 9, 3", method 9
  // clears all five boxes and picking 3 again brings back all five. In "nothing ticked" no method
  // ticks anything.
  for (const Case& c : cases) {
    ReportBoxes boxes;
    boxes.checked = c.stored;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      boxes = ReportBoxesForMethod(boxes, c.steps[i].method, c.steps[i].picked);
      EXPECT_EQ(boxes.checked, c.steps[i].shown) << c.name << ", step " << i;
    }
  }
  // A box that the operator changed while it was offered is put back as
  // changed: ticked under 0, cleared by 9, back under 3.
  ReportBoxes boxes;
  // Starts from default boxes with none ticked, opening under method 3.
  boxes = ReportBoxesForMethod(boxes, 3, false);
  // The operator ticks box 4 while method 3 offers it. Method 0 keeps it, 9 clears it, and 3
  // brings back only that box, not the stored all-clear.
  boxes.checked[4] = true;
  boxes = ReportBoxesForMethod(boxes, 0, true);
  boxes = ReportBoxesForMethod(boxes, 9, true);
  boxes = ReportBoxesForMethod(boxes, 3, true);
  EXPECT_EQ(boxes.checked, (Boxes{false, false, false, false, true}));
}

TEST(PropertyKeys, Filters) {
  // An empty optional is the filters' answer for a dropped key.
  const std::optional<char> drop;
  // Day counts: digits and Backspace only; Ctrl lets anything through.
  EXPECT_EQ(FilterDayKey('7', false), '7');
  EXPECT_EQ(FilterDayKey('\b', false), '\b');
  EXPECT_EQ(FilterDayKey(',', false), drop);
  EXPECT_EQ(FilterDayKey('a', false), drop);
  EXPECT_EQ(FilterDayKey('a', true), 'a');
  // Each row sends the same text, cursor, selection length and key through both filters. A "." is
  // turned into ",", and a second separator is dropped unless the selection covers the existing
  // one. Letters and "-" are dropped, while digits and Backspace pass. The two filters differ only
  // for a separator at cursor 0, which the decimal filter drops and the passport filter accepts.
  const struct {
    const char* text;
    int cursor, selected;
    char key;
    std::optional<char> decimal, pasport;
  } cases[] = {
      {"12", 2, 0, '.', ',', ','},     // "." becomes ","
      {"12", 2, 0, ',', ',', ','},
      {"1,2", 3, 0, '.', drop, drop},  // a second separator
      {"1,2", 3, 0, ',', drop, drop},
      {"1,2", 1, 1, '.', ',', ','},    // replaces the selected separator
      {"", 0, 0, ',', drop, ','},      // never first in the quality index
      {"5", 0, 0, ',', drop, ','},
      {"5", 1, 0, 'x', drop, drop},
      {"5", 1, 0, '-', drop, drop},
      {"5", 1, 0, '\b', '\b', '\b'},
      {"5", 1, 0, '9', '9', '9'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FilterDecimalKey(c.text, c.cursor, c.selected, c.key, false), c.decimal) << c.text << " " << c.key;
    EXPECT_EQ(FilterPasportKey(c.text, c.cursor, c.selected, c.key, false), c.pasport) << c.text << " " << c.key;
  }
  // With Ctrl held the decimal filter passes any key, even where a second separator would be
  // refused.
  EXPECT_EQ(FilterDecimalKey("1,2", 3, 0, 'v', true), 'v');
  // TidyNumberField trims surrounding blanks and turns an empty or all-blank field into "0".
  EXPECT_EQ(TidyNumberField("  12 "), "12");
  EXPECT_EQ(TidyNumberField("   "), "0");
  EXPECT_EQ(TidyNumberField(""), "0");
}

TEST(PropertyPasport, TypesAndLayout) {
  // Method 0 offers six passport types and method 6 ends with "Паспорт 6"; method 7 has three
  // entries and method 8 one.
  EXPECT_EQ(PasportTypeItems(0).size(), 6u);
  EXPECT_EQ(PasportTypeItems(6).back(), "Паспорт 6");
  EXPECT_EQ(PasportTypeItems(7), (std::vector<std::string>{"Паспорт 1", "Паспорт 2", "Паспорт 1,2"}));
  EXPECT_EQ(PasportTypeItems(8), (std::vector<std::string>{"Паспорт 1"}));
  const struct {
    int method, stored, shown;
  } shown[] = {{1, 5, 5}, {7, 4, 0}, {7, 2, 2}, {8, 3, 0}, {0, 200, 0}};
  for (const auto& s : shown) EXPECT_EQ(PasportShownIndex(s.method, s.stored), s.shown) << s.method << " " << s.stored;
  // list4, list76, mainMan, texts, sampleLabels
  const struct {
    int method, type;
    bool l4, l76, man, texts, sample;
  } layouts[] = {
      {0, 0, false, false, true, true, false}, {0, 1, true, false, true, true, true},
      {0, 5, true, false, true, true, true},   {1, 5, false, true, true, true, true},
      {6, 5, false, true, true, true, true},   {7, 1, false, false, false, false, false},
      {8, 0, false, true, true, false, false},
  };
  for (const auto& l : layouts) {
    const PasportLayout p = PasportLayoutFor(l.method, l.type);
    EXPECT_EQ(p.list4, l.l4) << l.method << "/" << l.type;
    EXPECT_EQ(p.list76, l.l76) << l.method << "/" << l.type;
    EXPECT_EQ(p.mainMan, l.man) << l.method << "/" << l.type;
    EXPECT_EQ(p.texts, l.texts) << l.method << "/" << l.type;
    EXPECT_EQ(p.sampleLabels, l.sample) << l.method << "/" << l.type;
  }
}

TEST(PropertyFiles, ValidNamesAndExtensions) {
  const struct {
    const char* path;
    bool valid;
  } names[] = {
      {"/home/lab/Print/title.rtf", true},
      {"/home/lab.v2/Grads/Grad1/Смесь 1.grd", true},
      {"/title.rtf", false},                     // no folder
      {"Print/title.rtf", false},                // not absolute
      {"/home/lab/Print/title", false},          // no extension
      {"/home/lab/Print/title.", true},           // the gas mixture dialog's lone "." 
      {"/home/lab/Print/ti:tle.rtf", false},
      {"/home/lab/Print/ti\\tle.rtf", false},
      {"/home/lab/Print/ti*tle.rtf", false},
      {"/home/lab/Print/ti?tle.rtf", false},
      {"/home/lab/Print/ti\"tle.rtf", false},
      {"/home/lab/Print/ti<tle.rtf", false},
      {"/home/lab/Print/ti|tle.rtf", false},
      {"/home/lab/Print/a.b.rtf", false},        // a dot in the name
      {"/home/lab/Print/title .rtf", false},     // name ends in a blank
      {"/home/lab/Print/.rtf", false},
      {"", false},
  };
  for (const auto& n : names) EXPECT_EQ(IsValidFileName(n.path), n.valid) << n.path;

  // ".rtf" is appended only when the name does not already end in it, matched in any letter case.
  EXPECT_EQ(WithRtfExtension("/p/title"), "/p/title.rtf");
  EXPECT_EQ(WithRtfExtension("/p/title.rtf"), "/p/title.rtf");
  // An extension in capitals is the file's own: nothing appended, the name passes the check.
  EXPECT_EQ(WithRtfExtension("/p/TITLE.RTF"), "/p/TITLE.RTF");
  EXPECT_EQ(WithRtfExtension("/p/Head.Rtf"), "/p/Head.Rtf");
  EXPECT_EQ(DialogCheckedName("/p/HEAD.RTF", "rtf"), "/p/HEAD.RTF");
  EXPECT_TRUE(IsValidFileName(DialogCheckedName("/p/HEAD.RTF", "rtf")));
  // The ".grd" check looks only at the end of the name, so "mix.grd.bak" gets a second ".grd"
  // appended.
  EXPECT_EQ(WithGrdExtension("/g/mix"), "/g/mix.grd");
  EXPECT_EQ(WithGrdExtension("/g/mix.grd"), "/g/mix.grd");
  EXPECT_EQ(WithGrdExtension("/g/MIX.GRD"), "/g/MIX.GRD");  // no second extension in any case
  EXPECT_EQ(WithGrdExtension("/g/mix.grd.bak"), "/g/mix.grd.bak.grd");
  // DialogCheckedName appends the given extension to a bare name. With an empty extension it
  // appends a lone ".", giving a name IsValidFileName accepts, and leaves a name that already has
  // an extension unchanged.
  EXPECT_EQ(DialogCheckedName("/p/title", "rtf"), "/p/title.rtf");
  EXPECT_EQ(DialogCheckedName("/g/mix", ""), "/g/mix.");
  EXPECT_EQ(DialogCheckedName("/g/mix.grd", ""), "/g/mix.grd");
  // The file name is cut after the last separator, where either '/' or '\\' counts.
  EXPECT_EQ(PathFileName("/a/b/c.grd"), "c.grd");
  EXPECT_EQ(PathFileName("C:\\a\\c.grd"), "c.grd");
}

// Baseline input for the checks: an archive period of 46000 to 46010 days, ten days apart, with
// every other field at its default.
PropertyInput Valid() {
  PropertyInput in;
  in.periodBegDay = 46000;
  in.periodEndDay = 46010;
  return in;
}

// Each case edits valid input and checks one page. `leaving` is true for page navigation and false
// for OK. The date order check runs only when leaving, and the mixture sample checks only on OK. A
// fault carries the message, the page it belongs to and the correction to put back ("1000", "300",
// "begin"), or an empty correction.
TEST(PropertyChecks, PagesInOrder) {
  const struct {
    const char* what;
    int page;
    bool leaving;
    std::function<void(PropertyInput&)> edit;
    const char* message;  // nullptr: passes
    const char* correction;
  } cases[] = {
      {"1001 days", kPageGeneral, false, [](PropertyInput& i) { i.journalKeep = "1001"; },
       "Превышение максимально допустимого количества дней", "1000"},
      {"1000 days", kPageGeneral, true, [](PropertyInput& i) { i.journalKeep = "1000"; }, nullptr, ""},
      {"title without file", kPageGeneral, true, [](PropertyInput& i) { i.begProt = true; },
       "Не задан файл для заголовка протокола", ""},
      {"end without file", kPageGeneral, false, [](PropertyInput& i) { i.endProt = true; },
       "Не задан файл для окончания протокола", ""},
      {"the days first", kPageGeneral, false,
       [](PropertyInput& i) {
         // Both the days and the title file are wrong, and the days fault is the one reported, so
         // the days check runs first on this page.
         i.begProt = true;
         i.journalKeep = "2000";
       },
       "Превышение максимально допустимого количества дней", "1000"},
      {"calibration sample", kPageGrad, true,
       [](PropertyInput& i) {
         // Method 2 needs a calibration sample once the file box is on. The baseline's method
         // raises no fault for the same setting.
         i.method = 2;
         i.mixFileOn = true;
       },
       "Не задана поверочная газовая смесь", ""},
      {"calibration sample of a method without it", kPageGrad, true,
       [](PropertyInput& i) { i.mixFileOn = true; }, nullptr, ""},
      {"first sample", kPageControl, false,
       [](PropertyInput& i) {
         i.method = 4;
         i.mix2File = "b.grd";
       },
       "Не задана поверочная газовая смесь 1", ""},
      {"second sample", kPageControl, false,
       [](PropertyInput& i) {
         i.method = 3;
         i.mix1File = "a.grd";
       },
       "Не задана поверочная газовая смесь 2", ""},
      {"same sample names", kPageControl, false,
       [](PropertyInput& i) {
         // The two samples sit in different folders but share a file name, which already counts as
         // the same mixture.
         i.method = 4;
         i.mix1File = "/x/one/gso.grd";
         i.mix2File = "/x/two/gso.grd";
       },
       "Заданы одинаковые поверочные газовые смеси", ""},
      {"samples are an OK check only", kPageControl, true, [](PropertyInput& i) { i.method = 4; }, nullptr, ""},
      {"samples of other methods", kPageControl, false, [](PropertyInput& i) { i.method = 8; }, nullptr, ""},
      {"stability sample", kPageStabGrad, true, [](PropertyInput&) {}, "Не задана поверочная газовая смесь", ""},
      {"301 archive days", kPageArch, true,
       [](PropertyInput& i) {
         // The archive day limit applies only with archAuto on; the next case shows 301 passing
         // with it off.
         i.archAuto = true;
         i.archKeep = "301";
       },
       "Превышение максимально допустимого количества дней", "300"},
      {"archive days unchecked", kPageArch, true, [](PropertyInput& i) { i.archKeep = "301"; }, nullptr, ""},
      {"equal dates leaving", kPageArch, true,
       [](PropertyInput& i) {
         // Equal begin and end dates are a fault when leaving the page but pass on OK.
         i.archPeriod = true;
         i.periodEndDay = i.periodBegDay;
       },
       "Неверно задан диапазон дат", "begin"},
      {"equal dates on OK", kPageArch, false,
       [](PropertyInput& i) {
         i.archPeriod = true;
         i.periodEndDay = i.periodBegDay;
       },
       nullptr, ""},
      {"end before start", kPageArch, false,
       [](PropertyInput& i) {
         i.archPeriod = true;
         i.periodEndDay = i.periodBegDay - 1;
       },
       "Неверно задан диапазон дат", "begin"},
      {"1 March to 31 May", kPageArch, false,
       [](PropertyInput& i) {
         i.archPeriod = true;
         // A span of 91 days exceeds the 90-day limit; the later case with exactly 90 passes.
         i.periodEndDay = i.periodBegDay + 91;
       },
       "Диапазон времени периодического архива ограничен 90 днями", ""},
      {"90 days", kPageArch, true,
       [](PropertyInput& i) {
         i.archPeriod = true;
         i.periodEndDay = i.periodBegDay + 90;
       },
       nullptr, ""},
  };
  for (const auto& c : cases) {
    PropertyInput in = Valid();
    // Every case but the stability one gets a stability sample, so only that case sees the field
    // empty.
    in.stabMixFile = c.page == kPageStabGrad ? "" : "s.grd";
    c.edit(in);
    const auto fault = CheckPropertyPage(c.page, in, c.leaving);
    if (c.message == nullptr) {
      EXPECT_FALSE(fault.has_value()) << c.what << ": " << (fault ? fault->message : "");
      continue;
    }
    ASSERT_TRUE(fault.has_value()) << c.what;
    EXPECT_EQ(fault->message, c.message) << c.what;
    EXPECT_EQ(fault->page, c.page) << c.what;
    EXPECT_EQ(fault->correction, c.correction) << c.what;
  }
}

TEST(PropertyChecks, EveryNumberParsedBeforeStoring) {
  PropertyNumbers n;
  PropertyInput in = Valid();
  in.journalKeep = "45";
  in.archKeep = "30";
  in.labQuality = "2,5";
  in.pasport76[0] = "19.5";
  // Comma and dot both parse as the decimal separator ("2,5" and "19.5"). Passport entries the
  // test leaves alone parse from PropertyInput's defaults, giving 21.2 at index 1 and 101.0 at
  // index 3.
  ASSERT_FALSE(ParsePropertyNumbers(in, n).has_value());
  EXPECT_EQ(n.journalKeep, 45);
  EXPECT_EQ(n.archKeep, 30);
  EXPECT_DOUBLE_EQ(n.labQuality, 2.5);
  EXPECT_DOUBLE_EQ(n.pasport[1], 21.2);
  EXPECT_DOUBLE_EQ(n.pasport[3], 101.0);
  EXPECT_DOUBLE_EQ(n.pasport76[0], 19.5);

  const struct {
    std::function<void(PropertyInput&)> edit;
    int page;
    const char* control;
    const char* message;
  } bad[] = {
      {[](PropertyInput& i) { i.journalKeep = "12a"; }, kPageGeneral, "Edit_JournalKeep", "Неверное числовое значение"},
      {[](PropertyInput& i) { i.journalKeep = "1001"; }, kPageGeneral, "Edit_JournalKeep",
       "Превышение максимально допустимого количества дней"},
      {[](PropertyInput& i) { i.archKeep = ""; }, kPageArch, "Edit_ArchKeep", "Неверное числовое значение"},
      {[](PropertyInput& i) {
         i.archAuto = true;
         i.archKeep = "500";
       },
       kPageArch, "Edit_ArchKeep", "Превышение максимально допустимого количества дней"},
      {[](PropertyInput& i) { i.labQuality = "1,2,3"; }, kPageAccuracy, "Edit_Lab", "Неверное числовое значение"},
      {[](PropertyInput& i) { i.pasport[2] = ""; }, kPagePasport, "ValueList_Pasport", "Неверное числовое значение"},
      {[](PropertyInput& i) { i.pasport[0] = "два"; }, kPagePasport, "ValueList_Pasport", "Неверное числовое значение"},
      {[](PropertyInput& i) { i.pasport76[1] = "1e"; }, kPagePasport, "ValueList_Pasport76",
       "Неверное числовое значение"},
      // Values that would print in exponent form in the passport.
      {[](PropertyInput& i) { i.pasport[0] = "12345678901234567890"; }, kPagePasport, "ValueList_Pasport",
       "Неверное числовое значение"},
      {[](PropertyInput& i) { i.pasport[3] = "99999,5"; }, kPagePasport, "ValueList_Pasport",
       "Неверное числовое значение"},
      {[](PropertyInput& i) { i.pasport[2] = "0,000009"; }, kPagePasport, "ValueList_Pasport",
       "Неверное числовое значение"},
      {[](PropertyInput& i) { i.pasport76[0] = "100000"; }, kPagePasport, "ValueList_Pasport76",
       "Неверное числовое значение"},
  };
  // Each bad field yields a fault naming its page, its control and a message. The day limits are
  // enforced here too: 1001 journal days, and 500 archive days with archAuto on. Values that would
  // print in exponent form are refused: a 20-digit number, 99999,5 and 0,000009.
  for (const auto& b : bad) {
    PropertyInput i = Valid();
    b.edit(i);
    const auto fault = ParsePropertyNumbers(i, n);
    ASSERT_TRUE(fault.has_value()) << b.control;
    EXPECT_EQ(fault->page, b.page) << b.control;
    EXPECT_EQ(fault->control, b.control);
    EXPECT_EQ(fault->message, b.message) << b.control;
  }
  // The largest and smallest values that still print plainly are taken.
  for (const char* text : {"99999,4", "0,00001", "0"}) {
    PropertyInput i = Valid();
    i.pasport[0] = text;
    EXPECT_FALSE(ParsePropertyNumbers(i, n).has_value()) << text;
  }
}

}  // namespace
}  // namespace vestra
