// Fonts of the reports. Templates name the families of the original office
// platform; here Arial is drawn with Liberation Sans and Times New Roman with
// Liberation Serif, which have the same metrics, so texts fit as designed.
#pragma once

#include <QFont>
#include <QString>

namespace vestra::report {

// The installed family that stands in for `family`.
QString MappedFamily(const QString& family);

// A font of `family` (mapped) at `sizePt` points with the given style;
// hinting off, so that measuring and drawing agree on every device.
QFont ReportFont(const QString& family, double sizePt, bool bold, bool italic, bool underline);

}  // namespace vestra::report
