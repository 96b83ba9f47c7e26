// Exports of prepared pages, each read back by an independent reader, and
// the prepared-report file with its refusals of damaged input.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include "printer/export/export.h"
#include "printer/report/render.h"
#include "report/support.h"
#include "support/synclog.h"

using namespace vestra::report;
using namespace vestra::test;

namespace {

// Draws a page at 96 dots per inch, as millimetres times 96 over 25.4 truncated to int. For
// example, 210 by 297 mm gives 793 by 1122 pixels. The white fill makes unpainted areas compare
// equal between rasters.
QImage Raster(const PPage& page) {
  QImage img(int(page.widthMm * 96 / 25.4), int(page.heightMm * 96 / 25.4), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  PaintPage(p, page, 1.0);
  return img;
}

// An unopenable file gives an empty array, so it compares unequal to any expected content.
QByteArray ReadAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// These are the texts every export must contain: the title, the table headings, numbers with a
// decimal comma and the operator line.
const QStringList kTexts = {"Справочные данные «тест»", "Компонент", "Значение", "Метан", "891,09",
                            "Этан", "1560,69", "Пропан", "2221,1", "Оператор: Иванов И.И."};

// Each text is checked separately, so a failure names both the format and the missing string.
void ExpectAllTexts(const QString& text, const char* format) {
  for (const QString& t : kTexts) EXPECT_TRUE(text.contains(t)) << format << ": " << t.toStdString();
}

}  // namespace

// The report is written with format code 0 and read back. Equality of the structures and of every
// page's raster shows nothing is lost in either direction.
TEST(Fp3File, RoundTripRendersIdentically) {
  PreparedReport r = SampleReport();
  ASSERT_EQ(r.pages.size(), 2u);
  QString dir = TempDir();
  QString file = dir + "/report.fp3";
  QString error;
  ASSERT_TRUE(ExportPrepared(r, 0, file, &error)) << error.toStdString();
  PreparedReport back;
  ASSERT_TRUE(LoadFp3File(file, back, &error)) << error.toStdString();
  EXPECT_TRUE(back == r);
  for (size_t i = 0; i < r.pages.size(); ++i) EXPECT_EQ(Raster(back.pages[i]), Raster(r.pages[i])) << i;
}

// An empty report gives the smallest file: a 20-byte header followed by a 4-byte page count of
// zero, hence a payload length of 4.
TEST(Fp3File, HeaderLayout) {
  QByteArray data = SaveFp3(PreparedReport{});
  ASSERT_EQ(data.size(), 20 + 4);
  // The magic is 8 bytes including its trailing zero, so the length-taking constructor is needed.
  // A plain literal would stop at the null.
  EXPECT_EQ(data.left(8), QByteArray("VSTRFP3\0", 8));
  EXPECT_EQ(data.mid(8, 4), QByteArray("\0\0\0\1", 4));   // version, big-endian
  EXPECT_EQ(data.mid(12, 4), QByteArray("\0\0\0\4", 4));  // payload length
  EXPECT_EQ(data.mid(20), QByteArray("\0\0\0\0", 4));     // no pages
}

// Every damaged input must fail with the same message prefix and leave the output untouched. The
// output starts with one page, so any partial fill would show.
TEST(Fp3File, RefusesForeignTruncatedAndDamagedFiles) {
  const QByteArray good = SaveFp3(SampleReport());
  std::vector<std::pair<std::string, QByteArray>> bad = {
      {"empty", {}},
      {"foreign", QByteArray("%PDF-1.4\n") + good.mid(9)},
      {"header only", good.left(20)},
      {"truncated", good.left(good.size() / 2)},
      {"one byte short", good.left(good.size() - 1)},
      {"trailing byte", good + 'x'},
  };
  // Single bytes are flipped inside the header (16), just after it (25), a third of the way in,
  // and next to the end. XOR with a nonzero constant always changes the byte.
  for (int pos : {16, 25, int(good.size() / 3), int(good.size() - 2)}) {
    QByteArray flipped = good;
    flipped[pos] = char(flipped[pos] ^ 0x5a);
    bad.push_back({"flipped at " + std::to_string(pos), flipped});
  }
  // A fixed seed keeps the random cases reproducible. Noise is 0 to 199 bytes long, and
  // odd-numbered cases start with a valid magic so they reach the checks beyond it.
  QRandomGenerator rng(42);
  for (int i = 0; i < 50; ++i) {
    QByteArray noise(int(rng.bounded(200)), '\0');
    for (char& c : noise) c = char(rng.bounded(256));
    bad.push_back({"random", i % 2 ? QByteArray("VSTRFP3\0", 8) + noise : noise});
  }
  for (const auto& [what, data] : bad) {
    PreparedReport out;
    out.pages.resize(1);
    QString error;
    EXPECT_FALSE(LoadFp3(data, out, &error)) << what;
    EXPECT_TRUE(error.startsWith("Файл не является подготовленным отчетом")) << what;
    EXPECT_EQ(out.pages.size(), 1u) << "output untouched: " << what;
  }
  QString error;
  PreparedReport out;
  // A missing file is refused by the open step, with its own message, before any format check.
  EXPECT_FALSE(LoadFp3File(TempDir() + "/missing.fp3", out, &error));
  EXPECT_TRUE(error.startsWith("Невозможно открыть файл"));
}

// Format code 1 writes PDF. pdftotext ends each page with a form feed, so the two-page sample
// gives two.
TEST(Exports, PdfReadByPdftotextWithEmbeddedFonts) {
  QString file = TempDir() + "/report.pdf";
  QString error;
  ASSERT_TRUE(ExportPrepared(SampleReport(), 1, file, &error)) << error.toStdString();
  EXPECT_TRUE(ReadAll(file).startsWith("%PDF-1.4"));
  QString text = RunTool("pdftotext", {"-layout", file, "-"});
  ExpectAllTexts(text, "pdf");
  EXPECT_EQ(text.count('\f'), 2);
  QString fonts = RunTool("pdffonts", {file});
  EXPECT_TRUE(fonts.contains("LiberationSerif-Bold")) << fonts.toStdString();
  EXPECT_TRUE(fonts.contains("LiberationSans")) << fonts.toStdString();
  // pdffonts prints two heading lines before its table, so they are skipped. Every remaining font
  // row must contain "yes", taken as embedded.
  for (const QString& line : fonts.split('\n').mid(2)) {
    if (!line.trimmed().isEmpty()) {
      EXPECT_TRUE(line.contains(" yes ")) << "not embedded: " << line.toStdString();
    }
  }
}

// Format code 2 writes HTML. The script counts div elements of class page and prints that count
// first, then every non-blank text run, so "2\n" means two pages.
TEST(Exports, HtmlParsedByAnHtmlParser) {
  QString file = TempDir() + "/report.html";
  QString error;
  ASSERT_TRUE(ExportPrepared(SampleReport(), 2, file, &error)) << error.toStdString();
  QString script = R"(
import html.parser, sys
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(); self.out = []; self.pages = 0
    def handle_starttag(self, tag, attrs):
        if tag == 'div' and ('class', 'page') in attrs: self.pages += 1
    def handle_data(self, d):
        if d.strip(): self.out.append(d.strip())
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()
print(p.pages); print('\n'.join(p.out))
)";
  QString out = RunTool("python3", {"-c", script, file});
  EXPECT_TRUE(out.startsWith("2\n")) << out.toStdString();
  ExpectAllTexts(out, "html");
}

// Format code 3 writes RTF. Besides the shared texts, the bold heading must survive the
// conversion.
TEST(Exports, RtfReadByUnrtf) {
  QString file = TempDir() + "/report.rtf";
  QString error;
  ASSERT_TRUE(ExportPrepared(SampleReport(), 3, file, &error)) << error.toStdString();
  QString text = UnrtfText(file);
  ExpectAllTexts(text, "rtf");
  EXPECT_TRUE(text.contains("Жирный заголовок"));
}

// Format code 5 writes ODS.
TEST(Exports, OdsOpenedByLibreOffice) {
  QString dir = TempDir();
  QString file = dir + "/report.ods";
  QString error;
  ASSERT_TRUE(ExportPrepared(SampleReport(), 5, file, &error)) << error.toStdString();
  // The mimetype entry is first and stored uncompressed.
  QString zipInfo = RunTool("python3", {"-c",
      "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\ni=z.infolist()[0]\n"
      "print(i.filename, i.compress_type, z.read(i).decode())", file});
  // In Python's zipfile, compress_type 0 means the entry is stored uncompressed.
  EXPECT_EQ(zipInfo.trimmed(), "mimetype 0 application/vnd.oasis.opendocument.spreadsheet");
  // LibreOffice converts every sheet to CSV (one file per sheet).
  ConvertWithLibreOffice(file, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                         dir + "/csv");
  QStringList csvs = QDir(dir + "/csv").entryList({"*.csv"}, QDir::Files, QDir::Name);
  // The sample is expected to give two sheets, hence two CSV files. Sorting by name fixes which
  // file is read first.
  ASSERT_EQ(csvs.size(), 2) << csvs.join(",").toStdString();
  auto rowsOf = [](const QString& csv) {
    // Rows of non-empty cells as Python's csv module reads them.
    return RunTool("python3", {"-c",
        "import csv,sys\nfor r in csv.reader(open(sys.argv[1],encoding='utf-8')):\n"
        "  c=[x for x in r if x]\n  print('|'.join(c)) if c else None", csv}).split('\n', Qt::SkipEmptyParts);
  };
  // The first sheet must hold the title and the table rows in order, while the operator line is
  // looked for on the second.
  QStringList rows = rowsOf(dir + "/csv/" + csvs[0]);
  QString second = rowsOf(dir + "/csv/" + csvs[1]).join('\n');
  EXPECT_EQ(rows.mid(0, 5), (QStringList{"Справочные данные «тест»", "Компонент|Значение", "Метан|891,09",
                                         "Этан|1560,69", "Пропан|2221,1"}))
      << rows.join("\n").toStdString();
  EXPECT_TRUE(second.contains("Оператор: Иванов И.И."));
}

TEST(Exports, WrittenThroughATemporaryFileAndRenamed) {
  QString dir = TempDir();
  QString file = dir + "/report.html";
  {
    // The earlier file's known content lets a failed export be shown to leave it byte for byte.
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier");
  }
  QString error;
  // Formats written elsewhere, and unknown ones, leave the earlier file.
  for (int format : {4, 6, 7, -1}) {
    EXPECT_FALSE(ExportPrepared(SampleReport(), format, file, &error)) << format;
    EXPECT_EQ(ReadAll(file), "earlier");
  }
  // A target that cannot be replaced: the export fails and nothing is left.
  QDir(dir).mkdir("taken.pdf");
  EXPECT_FALSE(ExportPrepared(SampleReport(), 1, dir + "/taken.pdf", &error));
  EXPECT_TRUE(error.contains("taken.pdf"));
  // A missing parent folder must also fail.
  EXPECT_FALSE(ExportPrepared(SampleReport(), 1, dir + "/no/such/folder.pdf", &error));
  ASSERT_TRUE(ExportPrepared(SampleReport(), 2, file, &error));
  EXPECT_TRUE(ReadAll(file).startsWith("<!DOCTYPE html>"));
  // Only the real export remains: taken.pdf is a folder, and no temporary file from failed or
  // successful exports is left behind.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"report.html"}) << "no temporary file left";
}

// A power cut leaves the earlier export or the new one: each format's file
// is synced before its rename and the folder after it.
TEST(Exports, SyncedBeforeTheRenameAndTheFolderAfterIt) {
  // SyncedAroundRename receives the folder's canonical path in the file-system encoding, and file
  // paths are built from it the same way.
  const QString dir = TempDir();
  const std::string folder = QFile::encodeName(QDir(dir).canonicalPath()).toStdString();
  // These are the formats ExportPrepared writes itself. Each is exported twice, first creating the
  // file and then replacing it, with a fresh log recording each run.
  for (int format : {0, 1, 2, 3, 5}) {
    const QString file = dir + "/report." + QString::number(format);
    for (const char* what : {"new", "replaced"}) {
      QString error;
      testsupport::SyncLog log;
      ASSERT_TRUE(ExportPrepared(SampleReport(), format, file, &error)) << format << error.toStdString();
      EXPECT_TRUE(log.SyncedAroundRename(folder + "/report." + std::to_string(format), folder)) << format << what;
    }
  }
}
