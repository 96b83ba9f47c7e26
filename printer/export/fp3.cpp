/*
 * Saves a prepared report as a binary file and loads it back with full checking. SaveFp3 writes
 * every page and item with QDataStream (Qt 6.0 layout, doubles at double precision) into a
 * payload. It then prefixes a 20-byte header of magic, version, payload length and zlib CRC-32.
 * LoadFp3 checks the header, the exact length and the checksum before parsing, then reads through
 * In, which caps every count, rejects non-finite numbers and out-of-range enumerations, and keeps
 * the first error. The read order must match the write order field by field, and the caller's
 * report is replaced only after the whole payload is read with nothing left over.
 */
#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <cerrno>
#include <cmath>
#include <string>
#include <zlib.h>

#include "common/regularfile.h"
#include "printer/export/export.h"

namespace vestra::report {

namespace {

// Header: 8-byte magic, format version, payload length, CRC-32 of the payload.
constexpr char kMagic[8] = {'V', 'S', 'T', 'R', 'F', 'P', '3', '\0'};
// LoadFp3 refuses any file whose version differs from this one.
constexpr quint32 kVersion = 1;
// Magic of 8 bytes followed by three quint32: version, payload length and CRC, 20 bytes in all.
constexpr int kHeaderSize = 8 + 4 + 4 + 4;
// Bounds of a readable file; a larger count is damage, not a report.
constexpr quint32 kMaxPages = 100000, kMaxItems = 1000000, kMaxBlocks = 100000, kMaxRuns = 100000;

// The colour is packed as one 32-bit ARGB value, which In::Color turns back with fromRgba.
void PutColor(QDataStream& s, const QColor& c) { s << quint32(c.rgba()); }

void PutParagraph(QDataStream& s, const RichParagraph& p) {
  // Alignment goes out as one byte, and In::Paragraph rejects anything above 3.
  s << quint8(p.align) << p.spaceBeforePt << p.spaceAfterPt << quint32(p.runs.size());
  for (const RichRun& r : p.runs) {
    s << r.text << r.family << r.sizePt << r.bold << r.italic << r.underline;
    PutColor(s, r.color);
  }
}

// Each block starts with its row count. The loader reads a single paragraph after a zero count and
// that many rows of cells otherwise.
void PutRich(QDataStream& s, const RichDoc& d) {
  s << quint32(d.blocks.size());
  for (const RichBlock& b : d.blocks) {
    s << quint32(b.rows.size());
    if (!b.IsTable()) {
      PutParagraph(s, b.paragraph);
      continue;
    }
    for (const RichRow& row : b.rows) {
      s << quint32(row.cells.size());
      for (const RichCell& c : row.cells) {
        s << c.widthPt << quint32(c.paragraphs.size());
        for (const RichParagraph& p : c.paragraphs) PutParagraph(s, p);
      }
    }
  }
}

// Reader over the payload stream. Fail records only the first message and returns false, so checks
// chain with || and &&, and a stream error with no message is reported by the caller as truncated
// data.
struct In {
  QDataStream& s;
  QString error;

  // Both the stream status and the absence of a recorded error are needed to continue.
  bool Ok() { return s.status() == QDataStream::Ok && error.isEmpty(); }
  bool Fail(const QString& e) {
    if (error.isEmpty()) error = e;
    return false;
  }
  // Reads a count and rejects one above max. For example, 200000 pages against kMaxPages of 100000
  // fails before any page is allocated.
  bool Count(quint32& n, quint32 max) {
    s >> n;
    return Ok() && (n <= max || Fail(QStringLiteral("недопустимое число элементов")));
  }
  // NaN and infinities are refused, so geometry and sizes taken from a file are always finite.
  bool Real(double& x) {
    s >> x;
    return Ok() && (std::isfinite(x) || Fail(QStringLiteral("недопустимое число")));
  }
  bool Color(QColor& c) {
    quint32 v = 0;
    s >> v;
    c = QColor::fromRgba(v);
    return Ok();
  }
  bool Paragraph(RichParagraph& p) {
    quint8 align = 0;
    quint32 n = 0;
    s >> align;
    // The byte is checked before it becomes a RichAlign, keeping it a valid index for the
    // four-entry alignment tables of the exporters.
    if (align > 3) return Fail(QStringLiteral("недопустимое выравнивание"));
    p.align = RichAlign(align);
    if (!Real(p.spaceBeforePt) || !Real(p.spaceAfterPt) || !Count(n, kMaxRuns)) return false;
    for (quint32 i = 0; i < n; ++i) {
      RichRun r;
      s >> r.text >> r.family;
      if (!Real(r.sizePt)) return false;
      s >> r.bold >> r.italic >> r.underline;
      if (!Color(r.color)) return false;
      p.runs.push_back(std::move(r));
    }
    return Ok();
  }
  bool Rich(RichDoc& d) {
    quint32 n = 0;
    if (!Count(n, kMaxBlocks)) return false;
    for (quint32 i = 0; i < n; ++i) {
      RichBlock b;
      quint32 rows = 0;
      if (!Count(rows, kMaxBlocks)) return false;
      // A zero row count means a paragraph block, as PutRich writes it.
      if (rows == 0 && !Paragraph(b.paragraph)) return false;
      for (quint32 r = 0; r < rows; ++r) {
        RichRow row;
        quint32 cells = 0;
        // A table row may hold at most 1000 cells.
        if (!Count(cells, 1000)) return false;
        for (quint32 c = 0; c < cells; ++c) {
          RichCell cell;
          quint32 paras = 0;
          if (!Real(cell.widthPt) || !Count(paras, kMaxBlocks)) return false;
          for (quint32 k = 0; k < paras; ++k) {
            RichParagraph p;
            if (!Paragraph(p)) return false;
            cell.paragraphs.push_back(std::move(p));
          }
          row.cells.push_back(std::move(cell));
        }
        b.rows.push_back(std::move(row));
      }
      d.blocks.push_back(std::move(b));
    }
    return Ok();
  }
  bool Item(PItem& it) {
    quint8 kind = 0;
    s >> kind;
    // Only kinds 0 to 2 are known; the check comes before the cast to ItemKind.
    if (kind > 2) return Fail(QStringLiteral("неизвестный вид объекта"));
    it.kind = ItemKind(kind);
    s >> it.name;
    double x, y, w, h;
    if (!Real(x) || !Real(y) || !Real(w) || !Real(h)) return false;
    it.rect = QRectF(x, y, w, h);
    quint32 lines = 0;
    if (!Count(lines, kMaxRuns)) return false;
    // The loop stops at the first stream error, so a truncated list does not keep appending empty
    // strings.
    for (quint32 i = 0; i < lines && Ok(); ++i) {
      QString l;
      s >> l;
      it.lines << l;
    }
    s >> it.family;
    if (!Real(it.sizePt)) return false;
    s >> it.bold >> it.italic >> it.underline;
    if (!Color(it.color)) return false;
    s >> it.halign >> it.valign;
    // Horizontal alignment 0 to 3 and vertical 0 to 2, the ranges the HTML and ODS exporters index
    // with.
    if (it.halign > 3 || it.valign > 2) return Fail(QStringLiteral("недопустимое выравнивание"));
    if (!Real(it.lineHeight)) return false;
    s >> it.frame;
    if (!Real(it.frameWidth) || !Color(it.frameColor) || !Color(it.fill) || !Color(it.fillTo) || !Real(it.richOffset)) return false;
    // The rich content comes last, as SaveFp3 writes it.
    return Rich(it.rich);
  }
};

}  // namespace

// The payload stream lives in its own scope so that everything is written before the payload's
// size and CRC are taken.
QByteArray SaveFp3(const PreparedReport& report) {
  QByteArray payload;
  {
    QDataStream s(&payload, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s.setFloatingPointPrecision(QDataStream::DoublePrecision);
    s << quint32(report.pages.size());
    for (const PPage& p : report.pages) {
      s << p.widthMm << p.heightMm << p.landscape << quint32(p.items.size());
      for (const PItem& it : p.items) {
        s << quint8(it.kind) << it.name << it.rect.x() << it.rect.y() << it.rect.width() << it.rect.height();
        s << quint32(it.lines.size());
        for (const QString& l : it.lines) s << l;
        s << it.family << it.sizePt << it.bold << it.italic << it.underline;
        PutColor(s, it.color);
        s << it.halign << it.valign << it.lineHeight << it.frame << it.frameWidth;
        PutColor(s, it.frameColor);
        PutColor(s, it.fill);
        PutColor(s, it.fillTo);
        s << it.richOffset;
        PutRich(s, it.rich);
      }
    }
  }
  // The header is built after the payload because it carries the payload's length and checksum.
  QByteArray out(kMagic, sizeof kMagic);
  QDataStream h(&out, QIODevice::Append);
  h << kVersion << quint32(payload.size())
    << quint32(crc32_z(0, reinterpret_cast<const Bytef*>(payload.constData()),
                       static_cast<z_size_t>(payload.size())));
  out += payload;
  return out;
}

bool LoadFp3(const QByteArray& data, PreparedReport& out, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("Файл не является подготовленным отчетом или повреждён: ") + why;
    return false;
  };
  if (data.size() < kHeaderSize || !data.startsWith(QByteArray(kMagic, sizeof kMagic)))
    return fail(QStringLiteral("неизвестный формат"));
  // The 12 bytes after the magic hold version, length and CRC in QDataStream's default big-endian
  // order.
  QDataStream h(data.mid(8, 12));
  quint32 version = 0, length = 0, crc = 0;
  h >> version >> length >> crc;
  if (version != kVersion) return fail(QStringLiteral("неизвестная версия"));
  // The length must equal exactly the bytes after the header; both a shorter and a longer file
  // fail here.
  if (length != quint32(data.size() - kHeaderSize)) return fail(QStringLiteral("файл обрезан"));
  const char* payload = data.constData() + kHeaderSize;
  // The checksum is verified over the whole payload before any field is parsed.
  if (crc != quint32(crc32(0, reinterpret_cast<const Bytef*>(payload), length)))
    return fail(QStringLiteral("контрольная сумма не совпадает"));
  // The body refers to data without copying; data outlives it for the rest of this function.
  QByteArray body = QByteArray::fromRawData(payload, static_cast<qsizetype>(length));
  QDataStream s(body);
  s.setVersion(QDataStream::Qt_6_0);
  s.setFloatingPointPrecision(QDataStream::DoublePrecision);
  In in{s, {}};
  PreparedReport r;
  quint32 pages = 0;
  if (!in.Count(pages, kMaxPages)) return fail(in.error);
  for (quint32 i = 0; i < pages; ++i) {
    PPage p;
    quint32 items = 0;
    if (!in.Real(p.widthMm) || !in.Real(p.heightMm)) return fail(in.error);
    s >> p.landscape;
    if (!in.Count(items, kMaxItems)) return fail(in.error);
    for (quint32 k = 0; k < items; ++k) {
      PItem it;
      // An item that fails without a message ran out of stream, which is reported as truncated
      // data.
      if (!in.Item(it)) return fail(in.error.isEmpty() ? QStringLiteral("данные обрезаны") : in.error);
      p.items.push_back(std::move(it));
    }
    r.pages.push_back(std::move(p));
  }
  // Bytes left after the last page mean the file is not what it claims to be.
  if (!in.Ok() || !s.atEnd()) return fail(QStringLiteral("лишние данные"));
  // out is touched only here, so a failed load leaves the caller's report as it was.
  out = std::move(r);
  return true;
}

bool LoadFp3File(const QString& file, PreparedReport& out, QString* error) {
  // A prepared report of a few hundred pages is a few megabytes. The file is
  // opened without blocking and must be a regular file.
  std::string data;
  int code = 0;
  // Reading is capped at 256 MiB; ReadRegularFile's EFBIG code selects the too-large message, and
  // any other failure gets the cannot-open message.
  if (!ReadRegularFile(QFile::encodeName(file).toStdString(), data, std::size_t{256} << 20, &code)) {
    if (error)
      *error = (code == EFBIG ? QStringLiteral("Файл слишком велик: ") : QStringLiteral("Невозможно открыть файл ")) + file;
    return false;
  }
  return LoadFp3(QByteArray(data.data(), static_cast<qsizetype>(data.size())), out, error);
}

}  // namespace vestra::report
