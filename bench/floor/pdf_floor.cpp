// The floor of a report written as PDF: a Qt program on the offscreen
// platform that draws the same words at the same places of the same pages
// (given as a list read from the report's PDF) into a PDF file, and ends:
// the Qt start, the fonts, the text layout and the PDF writing that any
// program writing that PDF pays, and the file and its folder synced to the
// disk, as a report that must not be lost after the program says it is
// written.
//   vestra_pdf_floor WORDS OUT.pdf
// WORDS: lines "P <width pt> <height pt>" start a page; lines
// "W <x pt> <y pt> <height pt> <text>" place a word (its box's left and top).
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Word {
  double x, y, h;
  QString text;
};
struct Page {
  double w, h;
  std::vector<Word> words;
};

std::vector<Page> ReadWords(const QString& file) {
  std::vector<Page> pages;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return pages;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    const QStringList parts = line.split(' ');
    if (parts.size() >= 3 && parts[0] == QLatin1String("P")) {
      pages.push_back({parts[1].toDouble(), parts[2].toDouble(), {}});
    } else if (parts.size() >= 5 && parts[0] == QLatin1String("W") && !pages.empty()) {
      pages.back().words.push_back({parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(),
                                    line.section(' ', 4)});
    }
  }
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::vector<Page> pages = ReadWords(QString::fromLocal8Bit(argv[1]));
  if (pages.empty()) return 1;
  QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QSizeF(pages[0].w, pages[0].h), QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&writer);
  QFont font(QStringLiteral("Liberation Sans"));
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) {
      writer.setPageSize(QPageSize(QSizeF(pages[p].w, pages[p].h), QPageSize::Point));
      writer.newPage();
    }
    for (const Word& w : pages[p].words) {
      font.setPointSizeF(w.h > 1 ? w.h * 0.8 : 8);
      painter.setFont(font);
      painter.drawText(QPointF(w.x, w.y + w.h * 0.8), w.text);
    }
  }
  if (!painter.end()) return 1;
  const std::string out = argv[2];
  const std::string folder = out.find('/') == std::string::npos ? "." : out.substr(0, out.rfind('/') + 1);
  const int fd = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fdatasync(fd) == 0 && dir >= 0 && ::fsync(dir) == 0;
  if (fd >= 0) ::close(fd);
  if (dir >= 0) ::close(dir);
  return synced ? 0 : 1;
}
