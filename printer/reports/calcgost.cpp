#include "printer/reports/calcgost.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "common/datetime.h"
#include "printer/handover/receivebuffers.h"
#include "printer/handover/reporttext.h"

namespace vestra::report {

namespace {

constexpr int kPropertyRowsMax = 32;  // every row of the property table, its header included

const char* const kPassportPages[] = {"ZUV36Page", "ZUV36_2",  "ZUV36_3",  "ZUV36_4", "ZUV63_1",
                                      "MI29306_1", "MI29306_2", "ZUV_76_1", "ZUV_76_2"};

QString Literal(const std::string& utf8) { return QString::fromStdString(utf8); }

// The folder part of a path, with its trailing separator ("\" or "/").
QString FolderOf(const QString& path) {
  const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.left(cut + 1);
}
QString FileNameOf(const QString& path) { return path.mid(FolderOf(path).size()); }

bool Blank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

std::unique_ptr<Report> LoadCalcGostReport(QString* error) {
  return Report::FromFile(QStringLiteral(":/vestra/reports/CalcGost.vrt"), error);
}

CalcGostReport::CalcGostReport(Report& report, PrintSession& session) : report_(report), session_(session) {}

void CalcGostReport::FillConditionLists() { report::FillConditionLists(report_, session_, conditions_); }

void CalcGostReport::FillGostReport() {
  Report& r = report_;
  const auto ds = [&](const char* name) { return r.FindDataset(QLatin1String(name)); };
  const uint8_t code = CalcData.bMethodCode;
  const uint8_t method = PrintRequest.bMethod;
  const uint8_t kind = PrintRequest.bReportKind;

  // 1. Remarks and the property-calculation messages.
  allResultText_.clear();
  std::array<std::string, 3> prop;
  for (int i = 0; i < 3; ++i)
    prop[size_t(i)] = std::string(CalcData.szPropMessage[i],
                                  strnlen(CalcData.szPropMessage[i], sizeof CalcData.szPropMessage[i]));
  FillEndGostCalc(session_, prop);

  // 2.-5. One analysis or more; chromatogram rows and table headers.
  oneMeasureMode_ = CalcData.bFlag_OneMeasure == 1 && (code == 3 || code == 4 || code == 5);
  if (method == 9) oneMeasureMode_ = true;
  Dataset* chromList = ds("ChromListDataSet");
  if (chromList) chromList->recordCount = oneMeasureMode_ ? 1 : 2;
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

  // 10.-12. Source column heading, layout by method, pages by kind.
  SetTextVariable(r, QStringLiteral("SourceConcName"), QStringLiteral("Концентрация"));
  LayoutByMethod();
  ShowPages();

  // 13.-16. Blocks on or off.
  SetDataSetOn(ds("EndResultDataSet"), !Blank(session_.commonEndGostCalc));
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
  SetDataSetOn(ds("CalcGostCompZUV"), CalcData.bFlag_CompMethod != 0);
  SetDataSetOn(ds("CommentDataSet"), !Blank(FieldText(CalcData.szComment)));
  for (int i = 0; i < 4; ++i) {
    const QString t = FieldText(CalcData.szCalcMessage[i]);
    if (!Blank(t)) allResultText_ += t + QStringLiteral("\r\n");
  }
  for (int i = 0; i < 2; ++i) {
    const QString t = FieldText(CalcData.szGradMessage[i]);
    if (!Blank(t)) allResultText_ += t + QStringLiteral("\r\n");
  }
  const QString grad2 = FieldText(CalcData.szGradMessage[2]);
  if (!Blank(grad2)) allResultText_ += grad2;
  SetDataSetOn(ds("AllResultDataSet"), !Blank(allResultText_));

  // 17. Header variables.
  SetTextVariable(r, QStringLiteral("szVersionProgram"), FieldText(CalcData.szVersionProgram).left(20));
  SetTextVariable(r, QStringLiteral("ChromPath"), FolderOf(FieldText(CalcData.szNameFileChrom[0])));
  r.SetValue(QStringLiteral("bFlag_CorrectInitData"), Value::Boolean(CalcData.bFlag_CorrectInitData != 0));
  r.SetValue(QStringLiteral("iTempFire"), Value::Number(CalcData.iTempFire));
  r.SetValue(QStringLiteral("iTempMeasurement"), Value::Number(CalcData.iTempMeasurement));
  r.SetValue(QStringLiteral("dPressMeasurement"), Value::Number(CalcData.dPressMeasurement));
  SetTextVariable(r, QStringLiteral("szNameMan"), FieldText(CalcData.szNameMan));

  // 18. Property blocks.
  FillParamVariables(r);
  const uint8_t type = PrintRequest.bTypePasport;
  if (kind == 5 && (type == 6 || type == 7 || type == 8)) {
    FillParamVariables_1(r);
    FillParamVariables_2(r);
  }

  // 19. Component lines.
  if (Dataset* comps = ds("CalcGostCompCalcDataSet")) {
    if (kind == 0) comps->recordCount = std::clamp<int32_t>(CalcData.iCountComp, 0, kReportMaxLines);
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
    footer->visible = !Blank(FieldText(CalcData.szCorrectInitData)) && CalcData.bFlag_SourceData != 0;
  r.SetBeforePrint([this](ReportObject& o) { CalcGostBeforePrint(o); });
}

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

  switch (PrintRequest.bMethod) {
    case 0:
    case 1:
    case 6:
      everyK("PrilMMemo", [](ReportObject& o) { o.visible = false; });
      setText("PrilNMemo1", QStringLiteral("Погрешн., абс. ед."));
      gasTitles(585.7);
      break;
    case 2:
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
      everyK("PrilNMemo", [](ReportObject& o) {
        o.visible = true;
        o.width = 183;
      });
      everyK("PrilMMemo", [](ReportObject& o) { o.visible = false; });
      if (five) {
        everyK("Tab3Memo", [](ReportObject& o) { o.visible = false; });
        everyK("PrilNMemo", [](ReportObject& o) { o.left = 395; });
      }
      gasTitles(five ? 578.7 : 678.7);
      break;
    }
    case 8:
      setText("CompHeaderMemo_3", QStringLiteral("Расширенная абсолютная неопределеннсть, %"));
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
      for (const char* n : {"CompHeaderMemo_4", "CompHeaderMemo_5", "CompValueMemo_4", "CompValueMemo_5"}) hide(n);
      SetDataSetOn(ds("CalcTitle31369UserDataSet"), false);
      SetDataSetOn(ds("CalcResultDataSet"), false);
      break;
    default:  // 7 and anything above 9: the template's layout
      break;
  }
}

void CalcGostReport::ShowPages() {
  const uint8_t kind = PrintRequest.bReportKind;
  if (kind != 0 && kind != 5) return;
  Page* main = report_.FindPage(QStringLiteral("MainPage"));
  if (main) main->visible = kind == 0;
  if (kind == 0) {
    for (const char* name : kPassportPages) {
      if (Page* p = report_.FindPage(QLatin1String(name))) p->visible = false;
    }
  }
}

void CalcGostReport::ChromListDataSetFirst(Dataset& ds) {
  if (PrintRequest.bReportKind != 0) return;
  QString path;
  double when = 0;
  if (ds.recNo == 2) {
    path = FieldText(CalcData_59.szNameFileChrom3);
    when = CalcData_59.dtDateTimeChrom3;
  } else {
    const int row = std::clamp(ds.recNo, 0, 1);
    path = FieldText(CalcData.szNameFileChrom[row]);
    when = CalcData.dtDateTimeChrom[row];
  }
  SetTextVariable(report_, QStringLiteral("szNameFileChrom"), FileNameOf(path));
  SetTextVariable(report_, QStringLiteral("szNameFileChromDate"), QString::fromStdString(FormatShortDate(when)));
  SetTextVariable(report_, QStringLiteral("szNameFileChromTime"), QString::fromStdString(FormatLongTime(when)));
}

void CalcGostReport::CalcGostCompCalcDataSetFirst(Dataset& ds) {
  SetCalcLineVariables(report_, ds.recNo, pasportDataOneComp_.data());
}

void CalcGostReport::CalcGostBeforePrint(ReportObject& o) {
  ApplyMatrixMode(session_, o);
  InsertRichText(session_, o);
  const QString& n = o.name;
  if (n == QLatin1String("Memo144")) {
    o.text = session_.commonEndGostCalc + GetXMLAddOn(session_, session_.commonEndGostCalc);
  } else if (n == QLatin1String("Memo257") || n == QLatin1String("Memo258")) {
    const Dataset* lines = report_.FindDataset(QStringLiteral("StringDataSet1"));
    const int r = lines ? lines->recNo : 0;
    o.text = n == QLatin1String("Memo257") ? conditions_.Value(r) : conditions_.Label(r);
  } else if (n == QLatin1String("Memo14")) {
    const QString comment = FieldText(CalcData.szComment);
    o.text = comment.trimmed() + GetXMLAddOn(session_, comment);
  } else if (n == QLatin1String("Memo17")) {
    o.text = allResultText_ + GetXMLAddOn(session_, allResultText_);
  } else if (n == QLatin1String("Memo44")) {
    const QString text = FieldText(CalcData.szCorrectInitData);
    o.text = text + GetXMLAddOn(session_, text);
  }
  if (oneMeasureMode_) {
    if (n == QLatin1String("ConcHeaderMemo")) o.width = 150;
    if (n == QLatin1String("ConcBeginHeaderMemo2") || n == QLatin1String("ConcBeginHeaderMemo3") ||
        n == QLatin1String("ConcBeginMemo2") || n == QLatin1String("ConcBeginMemo3"))
      o.visible = false;
  }
  if (PrintRequest.bMethod == 2 && CalcData_59.bCountChrom == 3) {
    if (n == QLatin1String("ConcHeaderMemo")) o.width = 450;
    if (n == QLatin1String("ConcBeginHeaderMemo3") || n == QLatin1String("ConcBeginMemo3")) o.visible = true;
  }
}

}  // namespace vestra::report
