// Reading prepared pages in report tests: the items that a template object
// became, by the object's name, their texts, and where they stand.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <ostream>
#include <vector>

#include "printer/report/prepared.h"

namespace testsupport {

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

}  // namespace testsupport
