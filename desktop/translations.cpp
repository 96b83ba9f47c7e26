#include "desktop/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace vestra {
namespace {

// The file dialog's type column names a folder, a drive or a link with the
// words of Qt's file icon provider, which Qt's Russian translations do not
// hold (its files get their types from the MIME database, in Russian):
// these few are translated here.
class FileTypeTranslator final : public QTranslator {
 public:
  using QTranslator::QTranslator;

  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (context == nullptr || sourceText == nullptr) return QString();
    if (std::strcmp(context, "QAbstractFileIconProvider") != 0 && std::strcmp(context, "QFileIconProvider") != 0)
      return QString();
    static const struct {
      const char* source;
      const char* russian;
    } kWords[] = {{"Folder", "Папка"}, {"File Folder", "Папка"}, {"Drive", "Диск"}, {"Shortcut", "Ярлык"},
                  {"Alias", "Ярлык"}, {"File", "Файл"}, {"Unknown", "Неизвестный"}};
    for (const auto& word : kWords)
      if (std::strcmp(sourceText, word.source) == 0) return QString::fromUtf8(word.russian);
    return QString();
  }

  bool isEmpty() const override { return false; }
};

}  // namespace

bool InstallQtTranslations(QCoreApplication& app) {
  QCoreApplication::installTranslator(new FileTypeTranslator(&app));
  auto* translator = new QTranslator(&app);
  // "qt_ru" gathers qtbase_ru and the other modules' files.
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace vestra
