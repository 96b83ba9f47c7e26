// Drawing prepared pages through QPainter: the printer, PDF files and the
// preview all call PaintPage.
#pragma once

#include <QString>

#include "printer/report/prepared.h"

class QIODevice;
class QPainter;
class QPrinter;

namespace vestra::report {

// Paints `page` with the painter's origin at the paper's top-left corner and
// `scale` device pixels per report unit.
void PaintPage(QPainter& painter, const PPage& page, double scale);

// Writes every page as PDF 1.4 with the fonts embedded. False with a message
// when the device cannot be written.
bool WritePdf(const PreparedReport& report, QIODevice* device, const QString& title, QString* error);

// Prints every page (or pages from..to, 1-based, when the printer says so)
// on a printer that is already set up.
bool PrintPrepared(const PreparedReport& report, QPrinter& printer, QString* error);

}  // namespace vestra::report
