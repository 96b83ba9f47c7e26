/*
 * Fills the reference-data report from a request. FillPropertyReport sets the version text, sizes
 * the component list, switches on either the long or the short dataset and installs the handlers.
 * While the report is prepared, the list's first, next and prior handlers call
 * SetPropertyCompVariables to publish the current record, and the before-print handler applies
 * simplified printing and the title and end texts. The handlers capture this, so the
 * PropertyReport must outlive preparation.
 */
#include "printer/reports/referencereport.h"

#include "desktop/text.h"

namespace vestra::report {

namespace {

// A text as the fill routines hand it over: TAB, LF and CR become blanks.
Value TextValue(QString text) {
  // Replacing in place keeps the length, so each control character becomes exactly one blank:
  // "a\tb\r\n" becomes "a b  ".
  for (QChar& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return Value::Text(text);
}

}  // namespace

std::unique_ptr<Report> LoadCompPropertyReport(QString* error) {
  return Report::FromFile(QStringLiteral(":/vestra/reports/CompPropertyReport.vrt"), error);
}

PropertyReport::PropertyReport(Report& report, PrintSession& session, const PropertyReportInput& input)
    : report_(report), session_(session), input_(input) {}

void PropertyReport::FillPropertyReport() {
  // Only the first 20 bytes of the 21-byte field are handed to the converter.
  report_.SetValue(QStringLiteral("szVersionProgram"), TextValue(FromCp1251Field(input_.versionProgram, 20)));
  list_ = report_.FindDataset(QStringLiteral("PropertyCompListDataSet"));
  if (list_) {
    // The payload holds 62 entries: a larger count is cut, never read past.
    list_->recordCount = std::clamp<int32_t>(input_.countComp, 0, 62);
    // These run later, during preparation, and each one sets the variables of the record the list
    // stands on.
    list_->onFirst = [this](Dataset& ds) { PropertyCompListDataSetFirst(ds); };
    list_->onNext = [this](Dataset& ds) { PropertyCompListDataSetNext(ds); };
    list_->onPrior = [this](Dataset& ds) { PropertyCompListDataSetPrior(ds); };
  }
  // Method 9 prints the numbered short list; any other value, including one outside 0..9, takes
  // the long form.
  const bool longForm = input_.method != 9;
  SetDataSetOn(report_.FindDataset(QStringLiteral("CompPropertyDataSet1")), longForm);
  SetDataSetOn(report_.FindDataset(QStringLiteral("CompPropertyDataSet2")), !longForm);
  report_.SetBeforePrint([this](ReportObject& o) { CompPropertyReportBeforePrint(o); });
}

void PropertyReport::SetPropertyCompVariables() {
  if (!list_) return;
  // The record number is held inside the 62 entries of comps and synonyms: -1 reads entry 0, and
  // 70 reads entry 61.
  const int r = std::clamp(list_->recNo, 0, 61);
  const TYPE_COMP_PROPERTY& c = input_.comps[size_t(r)];
  auto num = [this](const char* name, double x) { report_.SetValue(QLatin1String(name), Value::Number(x)); };
  report_.SetValue(QStringLiteral("Text_Name"), TextValue(FromCp1251Field(c.Name, sizeof c.Name)));
  report_.SetValue(QStringLiteral("Text_Formula"), TextValue(FromCp1251Field(c.Formula, sizeof c.Formula)));
  // Synonyms are 25-byte zero-padded fields with no room for a terminator, so the length is passed
  // explicitly.
  report_.SetValue(QStringLiteral("Text_Sinonim"), TextValue(FromCp1251Field(input_.synonyms[size_t(r)].data(), 25)));
  num("Text_MolMass", c.MolarMass);
  num("Text_In0", c.Temp[0].Z);
  num("Text_In15", c.Temp[1].Z);
  num("Text_In20", c.Temp[2].Z);
  num("Text_Sum0", c.Temp[0].SumFactor);
  num("Text_Sum15", c.Temp[1].SumFactor);
  num("Text_Sum20", c.Temp[2].SumFactor);
  num("Text_FlameHigh0", c.Temp[0].Hs);
  num("Text_FlameHigh15", c.Temp[1].Hs);
  num("Text_FlameHigh20", c.Temp[2].Hs);
  num("Text_FlameHigh25", c.Hs25);
  num("Text_FlameLow0", c.Temp[0].Hi);
  num("Text_FlameLow15", c.Temp[1].Hi);
  num("Text_FlameLow20", c.Temp[2].Hi);
  num("Text_Flamelow25", c.Hi25);
}

void PropertyReport::PropertyCompListDataSetFirst(Dataset&) { SetPropertyCompVariables(); }
void PropertyReport::PropertyCompListDataSetNext(Dataset&) { SetPropertyCompVariables(); }
void PropertyReport::PropertyCompListDataSetPrior(Dataset&) { SetPropertyCompVariables(); }

// Simplified printing is applied before the rich text is inserted, and every object passes through
// both each time it prints.
void PropertyReport::CompPropertyReportBeforePrint(ReportObject& object) {
  ApplyMatrixMode(session_, object);
  InsertRichText(session_, object);
}

}  // namespace vestra::report
