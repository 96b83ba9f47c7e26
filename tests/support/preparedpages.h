// What the prepared-page tests of the reports share: the application that
// fonts need, received text fields written as the main program writes them,
// and the items of prepared pages found by the name of the template object
// they came from, their texts, and where they stand.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QDateTime>
#include <cstddef>
#include <memory>
#include <vector>

#include "common/fixedtext.h"
#include "desktop/text.h"
#include "printer/report/prepared.h"
#include "printer/report/report.h"
#include "printer/reports/printing.h"
#include "support/qtapp.h"

namespace testsupport {

// Fonts need an application; every report test makes it the same way.
inline void EnsureApp() { EnsureQtApp(); }

// The component names of the received reports' lines, in line order.
inline const QStringList kNames = {"Метан", "Этан", "Пропан", "н-Бутан", "Азот"};

// A received text field: Windows-1251, zero-padded.
inline void Put(char* field, std::size_t size, const QString& text) {
  vestra::SetFieldText(field, size, vestra::ToCp1251(text));
}
template <std::size_t N>
void Put(char (&field)[N], const QString& text) {
  Put(field, N, text);
}

struct PreparedPages {
  vestra::report::PreparedReport prepared;

  // Every item of that name, page by page, top to bottom as placed.
  std::vector<const vestra::report::PItem*> Items(const QString& name) const {
    std::vector<const vestra::report::PItem*> out;
    for (const vestra::report::PPage& p : prepared.pages)
      for (const vestra::report::PItem& i : p.items)
        if (i.name == name) out.push_back(&i);
    return out;
  }
  QStringList Texts(const QString& name) const {
    QStringList out;
    for (const vestra::report::PItem* i : Items(name)) out << i->Text();
    return out;
  }
  // The first item's text; "<absent>" when nothing of that name printed.
  QString Text(const QString& name) const {
    const auto items = Items(name);
    return items.empty() ? QStringLiteral("<absent>") : items.front()->Text();
  }
  // The first item's text with its lines joined by blanks (headings wrap).
  QString Flat(const QString& name) const { return Text(name).replace(QLatin1Char('\n'), QLatin1Char(' ')); }
  bool Printed(const QString& name) const { return !Items(name).empty(); }
  // Items of that name on page p (0-based).
  int CountOnPage(std::size_t p, const QString& name) const {
    int n = 0;
    for (const vestra::report::PItem& i : prepared.pages[p].items) n += i.name == name;
    return n;
  }
};

// A report template loaded as the printing program loads it, dated the
// test day (13.12.2026 10:20:30), with the session its fill prints into;
// the test's fill then fills it and keeps its prepared pages.
struct FilledReport : PreparedPages {
  std::unique_ptr<vestra::report::Report> report;
  vestra::report::PrintSession session;

  // False (and a failed expectation) when the template does not load.
  bool Load(std::unique_ptr<vestra::report::Report> (*load)(QString*), bool matrix = false) {
    EnsureApp();
    QString error;
    report = load(&error);
    EXPECT_TRUE(report) << error.toStdString();
    if (!report) return false;
    report->SetNow(QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30)));
    session.workReport = report.get();
    session.matrixMode = matrix;
    return true;
  }
};

}  // namespace testsupport
