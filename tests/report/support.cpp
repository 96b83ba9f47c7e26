#include "report/support.h"

#include <QApplication>
#include <algorithm>
#include <stdexcept>

namespace vestra::test {

report::Template Doc(const QString& bands, const QString& datasets) {
  EnsureApp();
  QString json = QString(R"({"format":"vestra-report-template/1","name":"T","datasets":%2,
      "pages":[{"name":"P","margins":[10,10,10,10],"bands":%1}]})").arg(bands, datasets);
  report::Template t;
  QString error;
  if (!report::LoadTemplate(json.toUtf8(), t, &error)) throw std::runtime_error(error.toStdString());
  return t;
}

QStringList TextsOf(const report::PPage& page) {
  std::vector<const report::PItem*> items;
  for (const report::PItem& it : page.items) {
    if (it.kind == report::ItemKind::Text && !it.lines.isEmpty()) items.push_back(&it);
  }
  std::stable_sort(items.begin(), items.end(), [](auto* a, auto* b) {
    if (std::abs(a->rect.top() - b->rect.top()) > 0.5) return a->rect.top() < b->rect.top();
    return a->rect.left() < b->rect.left();
  });
  QStringList out;
  for (auto* it : items) out << it->Text();
  return out;
}

const report::PItem* Item(const report::PPage& page, const QString& name) {
  for (const report::PItem& it : page.items) {
    if (it.name == name) return &it;
  }
  return nullptr;
}

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "tests_report";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

}  // namespace vestra::test
