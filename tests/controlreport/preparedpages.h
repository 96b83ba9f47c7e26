// What the prepared-page tests of the control reports share: the
// application that fonts need, received text fields written as the main
// program writes them, and the items of prepared pages found by the name of
// the template object they came from.
#pragma once

#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <vector>

#include "common/fixedtext.h"
#include "desktop/text.h"
#include "printer/report/prepared.h"

namespace preparedpages {

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "tests_controlreport";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

// A received text field: Windows-1251, zero-padded.
template <std::size_t N>
void Put(char (&field)[N], const QString& text) {
  vestra::SetFieldText(field, N, vestra::ToCp1251(text));
}

// Prepared pages and their items by object name, in page order.
struct Pages {
  vestra::report::PreparedReport prepared;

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
  bool Printed(const QString& name) const { return !Items(name).empty(); }
};

}  // namespace preparedpages
