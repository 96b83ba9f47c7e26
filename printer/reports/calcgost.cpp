/*
 * Fills the calculation report, and for kind 5 its passport forms, from the received buffers and
 * the print request. FillGostReport is the entry point. It switches datasets on and off, sets
 * header and property variables, and calls LayoutByMethod, ShowPages, PassportHeadings,
 * PassportRows and PassportHeader in turn. It then hooks the move handlers of the component and
 * chromatogram datasets and the before-print handler, and these read state kept on the object:
 * pasportDataOneComp_, pasportCount_, allResultText_, oneMeasureMode_ and conditions_.
 * FillConditionLists must be called separately before printing, because it is the only thing that
 * fills conditions_ for the condition memos.
 */
#include "printer/reports/calcgost.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "common/datetime.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/reporttext.h"

namespace vestra::report {

namespace {

// The everyK walk tries suffixes 1 to 32 on every prefix and silently skips names the template
// lacks, so a shorter table needs no change here.
constexpr int kPropertyRowsMax = 32;  // every row of the property table, its header included

// The nine passport pages. ShowPages hides all of them for kind 0, and PassportMethodAndPages
// shows only those named for the passport type.
const char* const kPassportPages[] = {"ZUV36Page", "ZUV36_2",  "ZUV36_3",  "ZUV36_4", "ZUV63_1",
                                      "MI29306_1", "MI29306_2", "ZUV_76_1", "ZUV_76_2"};

// Turns the UTF-8 text made by QuoteReportText into the QString that SetVariable takes.
QString Literal(const std::string& utf8) { return QString::fromStdString(utf8); }


// The heading of the short protocol form when the instrument names no
// laboratory: a neutral text of two lines.
const char kDefaultPassportHeading[] = "Испытательная лаборатория\r\nОрганизация, выполняющая анализ газа";

// The order must match the specials array in PassportRows, since entry s of one names the
// component whose index is entry s of the other. The first two (H2S, H2O) are the only ones that
// also get a _Name variable.
const char* const kSpecialComps[] = {"H2S", "H2O", "O2", "MercaptanS", "CO2", "N2"};
// The prefixes of the numbered passport-row variables. PassportRows resets each one with suffixes
// 1 to kPassportTemplateRows before it fills the rows in use.
const char* const kRowFamilies[] = {"DaxCompName",         "DaxCompConc",           "DaxCompConc_1_",
                                    "DaxCompConc_2_",      "DaxCompDelta",          "DaxCompConcVolume",
                                    "DaxCompConcMassPercent", "DaxCompConcMassGramm", "DaxComp_szDivergence",
                                    "DaxComp_szNormDivergence"};
// Rows per family that are reset to an empty literal. The fill loop runs to pasportCount_, not to
// this number.
constexpr int kPassportTemplateRows = 15;

// True only for a kind 5 passport of type 1, 3, 4, 5 or 9. Then the component dataset reads the
// filtered pasportDataOneComp_ lines and HidePassportRows runs; otherwise it reads CalcDataOneComp
// directly.
bool PasportUsesOwnLines(uint8_t kind, uint8_t type) {
  return kind == 5 && (type == 1 || type == 3 || type == 4 || type == 5 || type == 9);
}

// Pads to at least two digits: 7 gives "07", 12 stays "12", 123 stays "123".
QString TwoDigits(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

}  // namespace

// Builds the report from the template embedded in the Qt resources, passing the caller's error
// pointer through to Report::FromFile.
std::unique_ptr<Report> LoadCalcGostReport(QString* error) {
  return Report::FromFile(QStringLiteral(":/vestra/reports/CalcGost.vrt"), error);
}

// Keeps references only, and the handlers hooked later capture this, so the report, the session
// and this object must all outlive printing.
CalcGostReport::CalcGostReport(Report& report, PrintSession& session) : report_(report), session_(session) {}

// Fills conditions_, which the before-print handler reads for Memo257 and Memo258, so call it
// before the report prints.
void CalcGostReport::FillConditionLists() { report::FillConditionLists(report_, session_, conditions_); }

// Runs the numbered steps in a fixed order. SourceConcName is set before LayoutByMethod may
// overwrite it, and PassportRows runs before PassportHeader overwrites the water variables it
// reset. The dataset record counts are also final before the handlers are attached.
void CalcGostReport::FillGostReport() {
  Report& r = report_;
  const auto ds = [&](const char* name) { return r.FindDataset(QLatin1String(name)); };
  // The calculation's method code chooses the headers and blocks, while the request's method
  // chooses the layout and the chromatogram rows; the two are read from different buffers.
  const uint8_t code = CalcData.bMethodCode;
  const uint8_t method = PrintRequest.bMethod;
  const uint8_t kind = PrintRequest.bReportKind;

  // 1. Remarks and the property-calculation messages.
  allResultText_.clear();
  // Each property message is cut at its first zero byte and never read past its field, and it
  // stays as raw bytes without the Windows-1251 conversion that FieldText does.
  std::array<std::string, 3> prop;
  for (int i = 0; i < 3; ++i)
    prop[size_t(i)] = std::string(CalcData.szPropMessage[i],
                                  strnlen(CalcData.szPropMessage[i], sizeof CalcData.szPropMessage[i]));
  FillEndGostCalc(session_, prop);

  // 2.-5. One analysis or more; chromatogram rows and table headers.
  oneMeasureMode_ = CalcData.bFlag_OneMeasure == 1 && (code == 3 || code == 4 || code == 5);
  if (method == 9) oneMeasureMode_ = true;
  Dataset* chromList = ds("ChromListDataSet");
  // The default row count is 1 or 2. The two overrides below must come after it: method 2 with
  // three chromatograms gets 3, and method 9 gets 1.
  if (chromList) chromList->recordCount = oneMeasureMode_ ? 1 : 2;
  // Exactly one header band prints: Header1 for codes 1 and 6, Header3 for code 8, and Header2 for
  // every other code.
  SetDataSetOn(ds("Header1DataSet"), code == 1 || code == 6);
  SetDataSetOn(ds("Header2DataSet"), !(code == 1 || code == 6 || code == 8));
  SetDataSetOn(ds("Header3DataSet"), code == 8);
  SetDataSetOn(ds("KCALDataSet"), ParamKCAL[0].bFlag_Kcal != 0);
  if (chromList && method == 2 && CalcData_59.bCountChrom == 3) chromList->recordCount = 3;
  if (chromList && method == 9) chromList->recordCount = 1;

  // 6.-8. Sums, method texts, titles.
  FillSummaVariables(r);
  r.SetVariable(QStringLiteral("ZUV"), Literal(QuoteReportText(GetMethodTitle())));
  r.SetVariable(QStringLiteral("SHORT_ZUV"), Literal(QuoteReportText(GetMethodShortName())));
  SetDataSetOn(ds("CalcMI011176"), code == 8);
  SetDataSetOn(ds("CalcFR1_31_2013_15512"), code == 9);

  // 9. Headings, addresses and organisations of the passport forms.
  PassportHeadings();

  // 10.-12. Source column heading, layout by method, pages by kind.
  SetTextVariable(r, QStringLiteral("SourceConcName"), QStringLiteral("Концентрация"));
  LayoutByMethod();
  ShowPages();

  // 13.-16. Blocks on or off.
  SetDataSetOn(ds("EndResultDataSet"), !IsBlankText(session_.commonEndGostCalc));
  // Code 9 switches off all five blocks; every other code decides each block by its own flag, with
  // the ideal-gas block also off for code 8.
  if (code == 9) {
    for (const char* name : {"IdealGasVisible", "RealGasVisible", "SourceDataDataSet", "Calc_DefinesDataSet",
                             "CalcGostComp31369"})
      SetDataSetOn(ds(name), false);
  } else {
    SetDataSetOn(ds("IdealGasVisible"), code != 8 && CalcData.bFlag_IdealGas != 0);
    SetDataSetOn(ds("RealGasVisible"), true);
    SetDataSetOn(ds("SourceDataDataSet"), CalcData.bFlag_SourceData != 0);
    SetDataSetOn(ds("Calc_DefinesDataSet"), true);
    SetDataSetOn(ds("CalcGostComp31369"), CalcData.bFlag_Comp31369 != 0);
  }
  // "Расчёт по ..." and "Результаты расчета" print with the table or
  // without it: they head the remarks ("Замечания:") as well.
  SetDataSetOn(ds("CalcGostCompZUV"), CalcData.bFlag_CompMethod != 0);
  SetDataSetOn(ds("CommentDataSet"), !IsBlankText(FieldText(CalcData.szComment)));
  // The remarks are the four calculation messages, each followed by CR LF, then the three
  // calibration messages, with CR LF after the first two only. Blank messages add nothing, so
  // calculation message 0 "A" and calibration message 2 "B" give "A\r\nB".
  for (int i = 0; i < 4; ++i) AppendMessage(allResultText_, FieldText(CalcData.szCalcMessage[i]), true);
  for (int i = 0; i < 3; ++i) AppendMessage(allResultText_, FieldText(CalcData.szGradMessage[i]), i < 2);
  SetDataSetOn(ds("AllResultDataSet"), !IsBlankText(allResultText_));

  // 17. Header variables.
  SetTextVariable(r, QStringLiteral("szVersionProgram"), FieldText(CalcData.szVersionProgram).left(20));
  // Only the folder of the first chromatogram file is shown, including its trailing separator.
  SetTextVariable(r, QStringLiteral("ChromPath"), PathFolder(FieldText(CalcData.szNameFileChrom[0])));
  r.SetValue(QStringLiteral("bFlag_CorrectInitData"), Value::Boolean(CalcData.bFlag_CorrectInitData != 0));
  r.SetValue(QStringLiteral("iTempFire"), Value::Number(CalcData.iTempFire));
  r.SetValue(QStringLiteral("iTempMeasurement"), Value::Number(CalcData.iTempMeasurement));
  r.SetValue(QStringLiteral("dPressMeasurement"), Value::Number(CalcData.dPressMeasurement));
  SetTextVariable(r, QStringLiteral("szNameMan"), FieldText(CalcData.szNameMan));

  // 18. Property blocks.
  FillParamVariables(r);
  const uint8_t type = PrintRequest.bTypePasport;
  // Property blocks 1 and 2 belong only to the kind 5 passport types 6, 7 and 8, which are the
  // types that show the MI29306 pages.
  if (kind == 5 && (type == 6 || type == 7 || type == 8)) {
    FillParamVariables_1(r);
    FillParamVariables_2(r);
  }

  // 19. Passport lines and rows, the component count, the special
  // components; the header of a passport.
  PassportRows();
  if (kind == 5) PassportHeader();
  if (Dataset* comps = ds("CalcGostCompCalcDataSet")) {
    // The first, next and prior moves all set the current line's variables from ds.recNo, so a
    // re-read record shows the same values.
    const auto onMove = [this](Dataset& d) { CalcGostCompCalcDataSetFirst(d); };
    comps->onFirst = onMove;
    comps->onNext = onMove;
    comps->onPrior = onMove;
  }
  if (chromList) {
    const auto onMove = [this](Dataset& d) { ChromListDataSetFirst(d); };
    chromList->onFirst = onMove;
    chromList->onNext = onMove;
    chromList->onPrior = onMove;
  }

  // A third analysis of method 2: its source column and a header over three.
  if (method == 2 && CalcData_59.bCountChrom == 3) {
    for (const char* name : {"ConcBeginHeaderMemo3", "ConcBeginMemo3"}) {
      if (ReportObject* o = r.FindObject(QLatin1String(name))) o->visible = true;
    }
  }
  // The source-data footer prints only with a correction text to show.
  if (Band* footer = r.FindBand(QStringLiteral("Footer1")))
    footer->visible = !IsBlankText(FieldText(CalcData.szCorrectInitData)) && CalcData.bFlag_SourceData != 0;
  // Hooked last, so it sees every variable and layout change made above.
  r.SetBeforePrint([this](ReportObject& o) { CalcGostBeforePrint(o); });
}

// Reshapes template objects by the request's method. Each helper looks an object up by name and
// does nothing when the template lacks it, so a missing memo is skipped rather than failing.
void CalcGostReport::LayoutByMethod() {
  Report& r = report_;
  const auto obj = [&](const QString& name) { return r.FindObject(name); };
  const auto setText = [&](const char* name, const QString& text) {
    if (ReportObject* o = obj(QLatin1String(name))) o->text = text;
  };
  const auto hide = [&](const char* name) {
    if (ReportObject* o = obj(QLatin1String(name))) o->visible = false;
  };
  const auto width = [&](const char* name, double w) {
    if (ReportObject* o = obj(QLatin1String(name))) o->width = w;
  };
  const auto height = [&](const char* name, double h) {
    if (ReportObject* o = obj(QLatin1String(name))) o->height = h;
  };
  // Every row of the property table: prefix + k for k = 1..32.
  const auto everyK = [&](const char* prefix, const std::function<void(ReportObject&)>& change) {
    for (int k = 1; k <= kPropertyRowsMax; ++k) {
      if (ReportObject* o = obj(QLatin1String(prefix) + QString::number(k))) change(*o);
    }
  };
  const auto gasTitles = [&](double w) {
    width("IdealGasMemo", w);
    width("RealGasMemo", w);
  };
  const auto ds = [&](const char* name) { return r.FindDataset(QLatin1String(name)); };
  const QString crlf = QStringLiteral("\r\n");

  // Methods 0, 1 and 6 share one layout, and 3, 4 and 5 share another, with 5 dropping the range
  // columns. Method 7 and codes above 9 fall to default and keep the template's layout.
  switch (PrintRequest.bMethod) {
    case 0:
    case 1:
    case 6:
      everyK("PrilMMemo", [](ReportObject& o) { o.visible = false; });
      setText("PrilNMemo1", QStringLiteral("Погрешн., абс. ед."));
      gasTitles(583);
      break;
    case 2:
      // Replaces the SourceConcName set before this call in FillGostReport; that order is why the
      // default is assigned first.
      SetTextVariable(r, QStringLiteral("SourceConcName"), QStringLiteral("Молярная доля, %"));
      setText("CompHeaderMemo_2", QStringLiteral("Значение молярной доли, %"));
      setText("Tab2Memo1", QStringLiteral("Значение физико-") + crlf + QStringLiteral("химического показателя"));
      setText("PrilNMemo1", QStringLiteral("Значение расширенной неопределенности Приложение N"));
      height("PrilNMemo1", 75);
      height("Tab1Memo1", 75);
      height("Tab2Memo1", 75);
      hide("PrilMMemo1");
      gasTitles(544.7);
      everyK("Tab3Memo", [](ReportObject& o) { o.visible = false; });
      everyK("Tab2Memo", [](ReportObject& o) { o.width = 120; });
      // Every uncertainty cell of the property table moves to x 425 at width 120, taking the place
      // of the hidden Tab3 and appendix-M columns.
      everyK("PrilNMemo", [](ReportObject& o) {
        o.left = 425;
        o.width = 120;
      });
      everyK("PrilMMemo", [](ReportObject& o) { o.visible = false; });
      if (Band* b = r.FindBand(QStringLiteral("ParamHeader"))) b->height = 97;
      break;
    case 3:
    case 4:
    case 5: {
      const bool five = PrintRequest.bMethod == 5;
      const QString uncertainty = QStringLiteral("Расширенная абсолютная неопределеннсть, %");
      setText("CompHeaderMemo_3", uncertainty);
      setText("CompHeaderMemo_4", QStringLiteral("Относительный размах, %"));
      setText("CompHeaderMemo_5", QStringLiteral("Норматив отн. размаха, %"));
      if (five) {
        for (const char* n : {"CompHeaderMemo_4", "CompHeaderMemo_5", "CompValueMemo_4", "CompValueMemo_5"}) hide(n);
      }
      setText("PrilNMemo1", uncertainty);
      // Every appendix-N column is shown at width 183 here. For method 5 it then moves to x 395
      // below, once the Tab3 column is hidden.
      everyK("PrilNMemo", [](ReportObject& o) {
        o.visible = true;
        o.width = 183;
      });
      everyK("PrilMMemo", [](ReportObject& o) { o.visible = false; });
      if (five) {
        everyK("Tab3Memo", [](ReportObject& o) { o.visible = false; });
        everyK("PrilNMemo", [](ReportObject& o) { o.left = 395; });
      }
      // The gas-title width follows the columns left: 578.7 for method 5, which hides two, and 671
      // for methods 3 and 4.
      gasTitles(five ? 578.7 : 671);
      break;
    }
    case 8:
      setText("CompHeaderMemo_3", QStringLiteral("Расширенная абсолютная неопределеннсть, %"));
      // Method 8 prints none of the 31369 title, molar-mass, compressibility or heat-of-combustion
      // blocks.
      for (const char* n : {"CalcTitle31369UserDataSet", "ParametrMolMassaDataSet", "ParametrCompressDataSet",
                            "ParamertMassFireDataSet"})
        SetDataSetOn(ds(n), false);
      everyK("PrilMMemo", [](ReportObject& o) { o.visible = false; });
      everyK("PrilNMemo", [](ReportObject& o) {
        o.left = 426;
        o.width = 200;
      });
      everyK("Tab3Memo", [](ReportObject& o) { o.visible = false; });
      everyK("Tab2Memo", [](ReportObject& o) { o.width = 121; });
      setText("PrilNMemo1", QStringLiteral("Погрешность, абс. ед."));
      gasTitles(626);
      break;
    case 9:
      setText("CompHeaderMemo_2", QStringLiteral("Концентрация объемная доля, %"));
      setText("CompHeaderMemo_3", QStringLiteral("Погрешность, %"));
      // Method 9 shows only concentration and error, and it leaves the gas-title widths as the
      // template has them.
      for (const char* n : {"CompHeaderMemo_4", "CompHeaderMemo_5", "CompValueMemo_4", "CompValueMemo_5"}) hide(n);
      SetDataSetOn(ds("CalcTitle31369UserDataSet"), false);
      SetDataSetOn(ds("CalcResultDataSet"), false);
      break;
    default:  // 7 and anything above 9: the template's layout
      break;
  }
}

// Acts only for kinds 0 and 5; every other kind leaves all pages as the template sets them.
void CalcGostReport::ShowPages() {
  const uint8_t kind = PrintRequest.bReportKind;
  if (kind != 0 && kind != 5) return;
  Page* main = report_.FindPage(QStringLiteral("MainPage"));
  // Kind 0 prints the main page and hides every passport page; kind 5 hides the main page and
  // chooses its passport pages by type.
  if (main) main->visible = kind == 0;
  if (kind == 0) {
    for (const char* name : kPassportPages) {
      if (Page* p = report_.FindPage(QLatin1String(name))) p->visible = false;
    }
  } else {
    PassportMethodAndPages();
  }
}

// Condition 6 feeds the heading and Org1 memos, condition 7 the address and Org2 memos, and
// condition 3 the Org3 memos.
void CalcGostReport::PassportHeadings() {
  const QString c6 = FieldText(CalcData.szCondition6);
  const QString c7 = FieldText(CalcData.szCondition7);
  const QString c3 = FieldText(CalcData.szCondition3);
  // Each memo shows its text through a variable of its own, as every other
  // received text: brackets the operator typed ("[szNameMan]") are printed
  // as typed, never taken for a report variable.
  const auto memo = [&](const char* name, const QString& text) {
    // A memo absent from the template gets neither a variable nor a text.
    ReportObject* o = report_.FindObject(QLatin1String(name));
    if (o == nullptr) return;
    // The variable name is the memo name plus "Text", so "Org1Memo_1" shows its text through
    // [Org1MemoText_1]... more exactly through the variable "Org1Memo_1Text".
    const QString variable = QLatin1String(name) + QStringLiteral("Text");
    report_.SetValue(variable, Value::Text(text));
    o->text = QLatin1Char('[') + variable + QLatin1Char(']');
  };
  memo("ZUV36HeaderMemo", c6);
  // The default heading replaces only an empty condition 6; a condition made only of spaces is not
  // empty and is printed as received.
  memo("ZUV36HeaderMemo_4", c6.isEmpty() ? QString::fromUtf8(kDefaultPassportHeading) : c6);
  memo("ZUV36AdressMemo", c7);
  memo("ZUV36AdressMemo_4", c7);
  memo("Org1Memo_1", c6);
  memo("Org1Memo_2", c6);
  memo("Org2Memo_1", c7);
  memo("Org2Memo_2", c7);
  memo("Org3Memo_1", c3);
  memo("Org3Memo_2", c3);
}

// Sets the method designation variables, the four sample numbers and the passport page visibility,
// then the designation texts of passport types 5 and 9.
void CalcGostReport::PassportMethodAndPages() {
  Report& r = report_;
  const uint8_t code = CalcData.bMethodCode;
  const auto text = [&](const char* name, const QString& value) { SetTextVariable(r, QLatin1String(name), value); };
  const auto multi = [&](const char* name, const QString& value) {
    r.SetVariable(QLatin1String(name), QString::fromStdString(QuoteMultiLineText(value.toStdString())));
  };
  const QString cert0 = QStringLiteral("01.8.04.033/01.00043/2011");
  const QString fr2018 = QStringLiteral("ФР 1.31.2018.29860");
  // Only codes 0, 1, 6 and 8 set DaxZUV and DaxZUVSvid; any other code leaves them as they were.
  switch (code) {
    case 0: text("DaxZUV", "01.11.30"); text("DaxZUVSvid", cert0); break;
    case 1: text("DaxZUV", "01.11.36"); text("DaxZUVSvid", "ФР.1.31.2012.12827"); break;
    case 6: text("DaxZUV", "01.11.63"); text("DaxZUVSvid", fr2018); break;
    case 8: text("DaxZUV", "01.11.76"); text("DaxZUVSvid", fr2018); break;
    default: break;
  }
  const auto number = [&](const char* name, double v) {
    r.SetVariable(QLatin1String(name), QString::fromStdString(FormatReportNumber(5, 2, false, v)));
  };
  // All four sample values are formatted with the same FormatReportNumber arguments.
  number("dPressProba", CalcData.dPressProba);
  number("dTempLab", CalcData.dTempLab);
  number("dVolumeS", CalcData.dVolumeS);
  number("dPressLab", CalcData.dPressLab);

  const uint8_t type = PrintRequest.bTypePasport;
  // Types above 9 also leave DaxFR, DaxGOST and DaxFRLine unset.
  if (type > 9) return;  // every passport page keeps its template visibility
  std::vector<const char*> shown;
  switch (type) {
    case 0: shown = {"ZUV36Page"}; break;
    case 1: shown = {"ZUV36_2"}; break;
    case 2: shown = {"ZUV36_3"}; break;
    case 3: shown = {"ZUV36_4"}; break;
    case 4: shown = {"ZUV63_1"}; break;
    // Types 5 and 9 print the same two ZUV_76 pages, and type 8 prints both MI29306 pages.
    case 5: shown = {"ZUV_76_1", "ZUV_76_2"}; break;
    case 6: shown = {"MI29306_1"}; break;
    case 7: shown = {"MI29306_2"}; break;
    case 8: shown = {"MI29306_1", "MI29306_2"}; break;
    case 9: shown = {"ZUV_76_1", "ZUV_76_2"}; break;
    default: break;
  }
  for (const char* name : kPassportPages) {
    // Names are compared by content, so each of the nine pages is visible exactly when the list
    // for the type names it.
    const bool on = std::any_of(shown.begin(), shown.end(), [&](const char* s) { return std::strcmp(s, name) == 0; });
    if (Page* p = r.FindPage(QLatin1String(name))) p->visible = on;
  }
  const QString crlf = QStringLiteral("\r\n");
  // Type 5 prints DaxFR on one line for codes 0 and 6 and on two lines for code 8 and every other
  // code. Type 9 prints the same two-line designation in both variables.
  if (type == 5) {
    text("DaxGOST", "ГОСТ 31369-2008");
    if (code == 0) text("DaxFR", cert0);
    else if (code == 6) text("DaxFR", fr2018);
    else if (code == 8) multi("DaxFR", "ФР 1.31." + crlf + "2018.29860");
    else multi("DaxFR", "ФР.1.31." + crlf + "2012.12827");
  } else if (type == 9) {
    multi("DaxFR", "ФР.1.31." + crlf + "2020.37672");
    multi("DaxGOST", "ФР.1.31." + crlf + "2020.37672");
  }
  if (type == 5 || type == 9) {
    // The method cells of the component rows show the designation on one
    // line, so that a row keeps the height of one line.
    QString line = DisplayText(r.Variable(QStringLiteral("DaxFR")));
    line.remove('\r');
    line.remove('\n');
    text("DaxFRLine", line);
  }
}

void CalcGostReport::PassportRows() {
  Report& r = report_;
  const uint8_t kind = PrintRequest.bReportKind;
  const uint8_t type = PrintRequest.bTypePasport;
  // "''" is the report literal of an empty text, so reset variables print nothing rather than
  // their name.
  const auto empty = [&](const QString& name) { r.SetVariable(name, QStringLiteral("''")); };
  for (int n = 1; n <= kPassportTemplateRows; ++n)
    for (const char* family : kRowFamilies) empty(QLatin1String(family) + QString::number(n));

  // The passport's own lines: without the special components that the form
  // prints in rows of their own.
  const int count = std::clamp<int32_t>(int32_t{CalcData.iCountComp}, 0, kReportMaxLines);
  const int32_t specials[] = {CalcData.iIndexH2S, CalcData.iIndexH2O, CalcData.iIndexO2,
                              CalcData.iIndexMercaptan, CalcData.iIndexCO2, CalcData.iIndexN2};
  // Type 1 of kind 5 leaves out all six special components. Types 3, 4, 5 and 9 leave out only H2S
  // and H2O, and every other case keeps every line. For example, 10 lines under type 3 with H2S at
  // 2 and H2O at 7 give pasportCount_ 8. An index of -1 never matches.
  pasportCount_ = 0;
  for (int i = 0; i < count; ++i) {
    bool skip = false;
    if (kind == 5 && type == 1) skip = std::find(std::begin(specials), std::end(specials), i) != std::end(specials);
    if (kind == 5 && (type == 3 || type == 4 || type == 5 || type == 9))
      skip = i == CalcData.iIndexH2S || i == CalcData.iIndexH2O;
    if (!skip) pasportDataOneComp_[size_t(pasportCount_++)] = CalcDataOneComp[i];
  }
  // The record count must be set before HidePassportRows, which numbers the water and
  // hydrogen-sulfide rows from it.
  if (Dataset* comps = r.FindDataset(QStringLiteral("CalcGostCompCalcDataSet"))) {
    if (PasportUsesOwnLines(kind, type)) {
      comps->recordCount = pasportCount_;
      HidePassportRows();
    } else {
      comps->recordCount = count;
    }
  }
  // Numbered rows 1 to pasportCount_ are filled from the filtered lines; the uncertainty goes
  // through QuotePasportText rather than SetTextVariable.
  for (int n = 1; n <= pasportCount_; ++n) {
    const INFORM_REPORT_CALC_ONECOMP& l = pasportDataOneComp_[size_t(n - 1)];
    const QString k = QString::number(n);
    SetTextVariable(r, "DaxCompName" + k, FieldText(l.Calc_szNameComp));
    SetTextVariable(r, "DaxCompConc" + k, FieldText(l.Calc_szConc));
    SetTextVariable(r, "DaxCompConc_1_" + k, FieldText(l.Calc_szConcBegin1));
    SetTextVariable(r, "DaxCompConc_2_" + k, FieldText(l.Calc_szConcBegin2));
    r.SetVariable("DaxCompDelta" + k, QString::fromStdString(QuotePasportText(
                                          FieldText(l.Calc_szExpandError).toStdString())));
    SetTextVariable(r, "DaxCompConcVolume" + k, FieldText(l.Calc_szConcVol));
    SetTextVariable(r, "DaxCompConcMassPercent" + k, FieldText(l.Calc_szConcMas));
    SetTextVariable(r, "DaxCompConcMassGramm" + k, FieldText(l.szConcMassGramm));
    SetTextVariable(r, "DaxComp_szDivergence" + k, FieldText(l.Calc_szDivergence));
    SetTextVariable(r, "DaxComp_szNormDivergence" + k, FieldText(l.Calc_szNormDivergence));
  }

  // The special components.
  for (const char* c : kSpecialComps) {
    // Resets 6 components × 3 suffixes × 5 fields, so a component absent from this calculation
    // prints empty; the suffix follows the field, as in "H2S_ConcMol_1".
    for (const char* suffix : {"", "_1", "_2"})
      for (const char* field : {"_ConcVol", "_ConcMol", "_ConcMassGramm", "_ConcDelta", "_ConcMassPercent"})
        empty(QLatin1String(c) + QLatin1String(field) + QLatin1String(suffix));
  }
  for (const char* c : kSpecialComps) {
    empty(QLatin1String(c) + QStringLiteral("_szDivergence"));
    empty(QLatin1String(c) + QStringLiteral("_szNormDivergence"));
  }
  empty(QStringLiteral("szConcWater1"));
  empty(QStringLiteral("szConcWater2"));
  // Default names for water and hydrogen sulfide; a component present in the lines replaces its
  // default with its received name.
  SetTextVariable(r, QStringLiteral("H2O_Name"), QStringLiteral("Пары воды"));
  SetTextVariable(r, QStringLiteral("H2S_Name"), QStringLiteral("Сероводород"));
  for (int s = 0; s < 6; ++s) {
    const int32_t index = specials[s];
    // An index of -1 or one at or past the clamped count leaves that component's reset empties in
    // place.
    if (index < 0 || index >= count) continue;
    const INFORM_REPORT_CALC_ONECOMP& l = CalcDataOneComp[index];
    const QString c = QLatin1String(kSpecialComps[s]);
    SetTextVariable(r, c + "_ConcMol", FieldText(l.Calc_szConc));
    if (s < 2) SetTextVariable(r, c + "_Name", FieldText(l.Calc_szNameComp));
    SetTextVariable(r, c + "_ConcMol_1", FieldText(l.Calc_szConcBegin1));
    SetTextVariable(r, c + "_ConcMol_2", FieldText(l.Calc_szConcBegin2));
    SetTextVariable(r, c + "_ConcVol", FieldText(l.Calc_szConcVol));
    SetTextVariable(r, c + "_ConcMassGramm", FieldText(l.szConcMassGramm));
    r.SetVariable(c + "_ConcDelta",
                  QString::fromStdString(QuotePasportText(FieldText(l.Calc_szExpandError).toStdString())));
    SetTextVariable(r, c + "_ConcMassPercent", FieldText(l.Calc_szConcMas));
    SetTextVariable(r, c + "_szDivergence", FieldText(l.Calc_szDivergence));
    SetTextVariable(r, c + "_szNormDivergence", FieldText(l.Calc_szNormDivergence));
  }
}

// A collapsed row keeps its place in the table but takes no height.
void CalcGostReport::CollapseTableRow(const QString& name) {
  if (TableRow* row = report_.FindRow(name)) row->height = 0;
}

// Called only when the passport uses its own lines, that is for types 1, 3, 4, 5 and 9 of kind 5.
// Type 1 falls through both checks and changes nothing.
void CalcGostReport::HidePassportRows() {
  const uint8_t type = PrintRequest.bTypePasport;
  const bool water = CalcData.iIndexH2O >= 0;
  const bool h2s = CalcData.iIndexH2S >= 0;
  const Dataset* comps = report_.FindDataset(QStringLiteral("CalcGostCompCalcDataSet"));
  // c is the number of filtered passport lines, taken from the record count just set.
  const int c = comps ? comps->recordCount : 0;
  if (type == 3) {
    // The short protocol always prints its water and hydrogen-sulfide rows:
    // they are numbered on after the last line.
    report_.SetValue(QStringLiteral("H2O_Number"), Value::Number(c + 1));
    report_.SetValue(QStringLiteral("H2S_Number"), Value::Number(c + 2));
    return;
  }
  if (type != 4 && type != 5 && type != 9) return;
  // The forms print every component line, numbered on past their fixed
  // rows, so the water and hydrogen-sulfide rows follow the last line.
  if (type == 4) {
    // Form 63 has 11 fixed line rows; those past the last line are collapsed. For example, c = 7
    // collapses rows 8 to 11, and c ≥ 11 collapses none.
    for (int i = std::min(c, 11) + 1; i <= 11; ++i) CollapseTableRow("DaxComp1ROW63_" + QString::number(i));
    if (!water) CollapseTableRow(QStringLiteral("H2OROW63"));
    if (!h2s) CollapseTableRow(QStringLiteral("H2SROW63"));
  } else {
    // Form 76 keeps 15 line rows for code 1 and 14 otherwise, while rows up to 15 can collapse on
    // both pages. With code 0 and c = 20 only row 15 collapses; with c = 10 rows 11 to 15 do.
    const int rows = CalcData.bMethodCode == 1 ? 15 : 14;
    for (int i = std::min(c, rows) + 1; i <= 15; ++i) {
      CollapseTableRow("DaxComp1ROW76_1_" + QString::number(i));
      CollapseTableRow("DaxComp1ROW76_2_" + QString::number(i));
    }
    if (!water) {
      CollapseTableRow(QStringLiteral("H2OROW76_1"));
      CollapseTableRow(QStringLiteral("H2OROW76_2"));
    }
    if (!h2s) {
      CollapseTableRow(QStringLiteral("H2SROW76_1"));
      CollapseTableRow(QStringLiteral("H2SROW76_2"));
    }
  }
  // Water takes the number after the last line only when present. With c = 8 and no water,
  // H2O_Number is 8 and H2S_Number is 9, so hydrogen sulfide follows the last line directly.
  const int h2oNumber = c + (water ? 1 : 0);
  report_.SetValue(QStringLiteral("H2O_Number"), Value::Number(h2oNumber));
  report_.SetValue(QStringLiteral("H2S_Number"), Value::Number(h2oNumber + 1));
}

void CalcGostReport::PassportHeader() {
  Report& r = report_;
  const uint8_t type = PrintRequest.bTypePasport;
  const DateTimeParts analys = DecodeDateTime(CalcData.dtDateTimeAnalys);
  const DateTimeParts probe = DecodeDateTime(CalcData.dtDateTimeProbe);
  const int32_t number = CalcData.iNumPasport;
  QString num;
  // Type 2 prints "month/number", so month 3 and number 12 give "3/12". A negative number leaves
  // just "3/", and on the other types it prints as a single space.
  if (type == 2) num = QString::number(analys.month) + "/" + (number >= 0 ? QString::number(number) : QString());
  else num = number >= 0 ? QString::number(number) : QStringLiteral(" ");
  SetTextVariable(r, QStringLiteral("iNumPasport"), num);
  const auto month = [](const DateTimeParts& p) { return GetMonthRusName(QDate(p.year, p.month, p.day)); };
  // Sampling prints as a two-digit day, the month name, a four-digit year and "г", then five
  // spaces and the hour and minute, each two-digit.
  SetTextVariable(r, QStringLiteral("dtDateTimeProbe"),
                  TwoDigits(probe.day) + " " + month(probe) + " " + QString::number(probe.year).rightJustified(4, '0') +
                      " г" + QString(5, ' ') + TwoDigits(probe.hour) + " ч. " + TwoDigits(probe.minute) + " мин");
  SetTextVariable(r, QStringLiteral("dtDateTimeProbe_2"),
                  QString::fromStdString(FormatShortDate(CalcData.dtDateTimeProbe)));
  SetTextVariable(r, QStringLiteral("dtDateTimeAnalys_2"),
                  QString::fromStdString(FormatShortDate(CalcData.dtDateTimeAnalys)));
  SetTextVariable(r, QStringLiteral("dtDateTimeAnalys"),
                  TwoDigits(analys.day) + " " + month(analys) + " " +
                      QString::number(analys.year).rightJustified(4, '0') + " г");
  const QString comment = FieldText(CalcData.szChromComment);
  QString first = comment;
  // CR LF and lone CR become LF first, so section cuts the first line whatever line breaks the
  // comment uses; an empty comment gives an empty condition 1.
  first.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
  SetTextVariable(r, QStringLiteral("szCondition1"), comment.isEmpty() ? QString() : first.section('\n', 0, 0).trimmed());
  SetTextVariable(r, QStringLiteral("szCondition2"), FieldText(CalcData.szPlace));
  SetTextVariable(r, QStringLiteral("szCondition3"), FieldText(CalcData.szCondition3));
  SetTextVariable(r, QStringLiteral("szCondition4"), FieldText(CalcData.szCondition4));
  const QString head = FieldText(CalcData.szCondition5);
  // A blank condition 5 is replaced by 27 spaces.
  SetTextVariable(r, QStringLiteral("szCondition5"), IsBlankText(head) ? QString(27, ' ') : head);
  SetTextVariable(r, QStringLiteral("szCondition6"), FieldText(CalcData.szCondition6));
  SetTextVariable(r, QStringLiteral("szCondition7"), FieldText(CalcData.szCondition7));
  // These overwrite the empties that PassportRows set; that is why PassportHeader runs after it.
  SetTextVariable(r, QStringLiteral("szConcWater1"), FieldText(CalcData.szConcWater1));
  SetTextVariable(r, QStringLiteral("szConcWater2"), FieldText(CalcData.szConcWater2));
}

void CalcGostReport::ChromListDataSetFirst(Dataset& ds) { report::ChromListDataSetFirst(report_, ds); }

// Runs on every move of the component dataset and sets the shared line variables first, then the
// two passport-only variables.
void CalcGostReport::CalcGostCompCalcDataSetFirst(Dataset& ds) {
  SetCompLineVariables(report_, ds.recNo, pasportDataOneComp_.data());
  // The passport forms print every line in a band of their own: the line's
  // uncertainty as a passport text and its mass concentration.
  const int r = std::clamp(ds.recNo, 0, kReportMaxLines - 1);
  const bool own = PasportUsesOwnLines(PrintRequest.bReportKind, PrintRequest.bTypePasport);
  // The passport's filtered line when it uses its own lines; otherwise the received line at the
  // same number.
  const INFORM_REPORT_CALC_ONECOMP& line = own ? pasportDataOneComp_[size_t(r)] : CalcDataOneComp[r];
  report_.SetVariable(QStringLiteral("Dax_szExpandError"),
                      QString::fromStdString(QuotePasportText(FieldText(line.Calc_szExpandError).toStdString())));
  SetTextVariable(report_, QStringLiteral("Dax_szConcMassGramm"), FieldText(line.szConcMassGramm));
}

// The print handler: matrix mode and rich text for every object; the texts
// of the remarks, comment, condition and correction memos. A received text
// reaches its memo through a variable: the memo's own text is expanded, a
// variable's value is not, so brackets in a received text print as received
// and never pull in another variable's value.
void CalcGostReport::CalcGostBeforePrint(ReportObject& o) {
  // Matrix mode and rich text apply to every object before any name is checked.
  ApplyMatrixMode(session_, o);
  InsertRichText(session_, o);
  const auto show = [&](const char* variable, const QString& text) { ShowThroughVariable(report_, o, variable, text); };
  const QString& n = o.name;
  // True only for the condition memos of the current StringDataSet1 line; no other branch of this
  // chain runs then.
  if (ShowConditionLine(report_, o, conditions_, "ConditionValueText", "ConditionLabelText")) {
    // a condition line
  } else if (n == QLatin1String("Memo144")) {
    show("CommonEndGostCalcText", session_.commonEndGostCalc + GetXMLAddOn(session_, session_.commonEndGostCalc));
  } else if (n == QLatin1String("Memo14")) {
    const QString comment = FieldText(CalcData.szComment);
    // The comment is trimmed for display, but GetXMLAddOn is given the comment as received.
    show("CommentText", comment.trimmed() + GetXMLAddOn(session_, comment));
  } else if (n == QLatin1String("Memo17")) {
    show("AllResultText", allResultText_ + GetXMLAddOn(session_, allResultText_));
  } else if (n == QLatin1String("Memo44")) {
    const QString text = FieldText(CalcData.szCorrectInitData);
    show("CorrectInitDataText", text + GetXMLAddOn(session_, text));
  }
  // In one-analysis mode, each time these objects print the concentration header is narrowed to
  // 150 and the second and third source columns are hidden.
  if (oneMeasureMode_) {
    if (n == QLatin1String("ConcHeaderMemo")) o.width = 150;
    if (n == QLatin1String("ConcBeginHeaderMemo2") || n == QLatin1String("ConcBeginHeaderMemo3") ||
        n == QLatin1String("ConcBeginMemo2") || n == QLatin1String("ConcBeginMemo3"))
      o.visible = false;
  }
  // Checked after one-analysis mode, so when both hold the width 450 and the visible third column
  // win.
  if (PrintRequest.bMethod == 2 && CalcData_59.bCountChrom == 3) {
    if (n == QLatin1String("ConcHeaderMemo")) o.width = 450;
    if (n == QLatin1String("ConcBeginHeaderMemo3") || n == QLatin1String("ConcBeginMemo3")) o.visible = true;
  }
}

}  // namespace vestra::report
