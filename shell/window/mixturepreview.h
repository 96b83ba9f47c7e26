// The gas-mixture panel of the settings dialog's open dialog for ".grd"
// files: one tab "Паспорт" with the mixture's name, component count, unit
// and comment, all read-only. The dialog fills it from the header of the
// file selected (SetPassport) and empties it when nothing is (Clear).
#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace vestra {

class MixturePreview final : public QWidget {
 public:
  explicit MixturePreview(QWidget* parent = nullptr);
  // Name (cut to 70 characters), component count, unit and comment (cut to
  // 500 characters).
  void SetPassport(const QString& name, int componentCount, const QString& unit, const QString& comment);
  void Clear();

  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* CountEdit() const { return count_; }
  QLineEdit* UnitEdit() const { return unit_; }
  QPlainTextEdit* CommentEdit() const { return comment_; }

 private:
  QLineEdit* name_ = nullptr;
  QLineEdit* count_ = nullptr;
  QLineEdit* unit_ = nullptr;
  QPlainTextEdit* comment_ = nullptr;
};

}  // namespace vestra
