// Helpers of the report-layer tests: small templates from a band list, and
// the texts of a prepared page.
#pragma once

#include <QString>
#include <QStringList>

#include "printer/report/model.h"
#include "printer/report/prepared.h"

namespace vestra::test {

// A one-page A4 template (margins 10 mm) with these bands (a JSON array)
// and datasets (a JSON array).
report::Template Doc(const QString& bands, const QString& datasets = "[]");

// Texts of the page's text items in page order (top to bottom, left to right).
QStringList TextsOf(const report::PPage& page);
const report::PItem* Item(const report::PPage& page, const QString& name);

// Makes sure a QGuiApplication exists (fonts need one).
void EnsureApp();

}  // namespace vestra::test

namespace vestra::test {

// Runs a program and returns its standard output (empty and a failed
// expectation when it cannot run or exits non-zero).
QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr);

// A small prepared report: two pages of framed Cyrillic cells, a highlight
// and a rich-text block.
report::PreparedReport SampleReport();

// A fresh folder for a test's files.
QString TempDir();

}  // namespace vestra::test

namespace vestra::test {
// The text of an RTF file as unrtf reads it (its HTML output, tags removed
// and entities decoded by Python's html module).
QString UnrtfText(const QString& file);
}  // namespace vestra::test

namespace vestra::test {
// Converts `input` with LibreOffice headless (`--convert-to filter`) into
// `outdir`. Conversions of all test processes run one at a time (a file
// lock), since parallel first starts of LibreOffice can end without output;
// one retry when no file appeared.
void ConvertWithLibreOffice(const QString& input, const QString& filter, const QString& outdir);
}  // namespace vestra::test
