/*
 * Resolves template font families to installed ones and builds report fonts from them. ReportFont
 * maps the family through MappedFamily and turns hinting and kerning off.
 */
#include "printer/report/fonts.h"

namespace vestra::report {

QString MappedFamily(const QString& family) {
  const QString f = family.trimmed();
  // Names are compared case-insensitively after trimming. An empty family also becomes Liberation
  // Sans, and any other family is returned trimmed but otherwise unchanged.
  if (f.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0 ||
      f.compare(QLatin1String("Helvetica"), Qt::CaseInsensitive) == 0 || f.isEmpty())
    return QStringLiteral("Liberation Sans");
  if (f.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0 ||
      f.compare(QLatin1String("Times"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Liberation Serif");
  if (f.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Liberation Mono");
  return f;
}

QFont ReportFont(const QString& family, double sizePt, bool bold, bool italic, bool underline) {
  QFont font(MappedFamily(family));
  // A size of zero or less falls back to 10 points.
  font.setPointSizeF(sizePt > 0 ? sizePt : 10);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);
  return font;
}

}  // namespace vestra::report
