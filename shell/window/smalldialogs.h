// Small dialogs of the main window: the About box and the check of the
// calculation libraries (the MD5 of each library file, shown only).
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QTreeWidget;

namespace vestra {

// The file names of the ten calculation libraries, in check order.
std::vector<std::string> LibraryFileList();

// One row of the check: the hash in lower-case hexadecimal, or the error
// text ("Ошибка открытия файла", "Ошибка чтения файла", "Ошибка работы
// алгоритма MD5").
struct LibraryHash {
  QString text;
  bool checked = false;
};
// MD5 of a file, read in blocks of 1024 bytes.
LibraryHash HashLibraryFile(const QString& path);

// "О программе": the program's name, version and build date.
class AboutDialog final : public QDialog {
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
  void done(int result) override;
};

// "Проверка модулей расчета": a read-only list of the ten libraries of
// `folder` with their MD5 hashes.
class LibraryCheckDialog final : public QDialog {
 public:
  explicit LibraryCheckDialog(const std::string& folder, QWidget* parent = nullptr);
  QTreeWidget* List() const { return list_; }
  void done(int result) override;

 private:
  QTreeWidget* list_ = nullptr;
};

}  // namespace vestra
