// BIFF8 writer: the workbook model turned into the "Workbook" stream.
//
// Globals: BOF, CODEPAGE (1200, UTF-16), WINDOW1, DATEMODE, FONT, FORMAT,
// XF (15 style XFs, then one cell XF per model format), STYLE, BOUNDSHEET,
// SST (+ CONTINUE), EXTSST, EOF. Each worksheet: BOF, DEFAULTROWHEIGHT,
// WSBOOL, HORIZONTALPAGEBREAKS (when the sheet has breaks), margins, SETUP,
// DEFCOLWIDTH, COLINFO, DIMENSIONS, blocks of up to 32 ROW records each
// followed by the cells of those rows (LABELSST, NUMBER, BLANK), WINDOW2,
// MERGEDCELLS, EOF. The sheets follow the globals directly: the
// shared-string table is filled from their cells first.
#include <algorithm>
#include <cstring>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "printer/xls/biff.h"
#include "printer/xls/unicode.h"
#include "printer/xls/xlsfile.h"

namespace vestra::xls {

namespace {

using biff::Bytes;

void Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
}

void PutRecord(std::vector<uint8_t>& out, uint16_t id, const Bytes& body) {
  out.push_back(static_cast<uint8_t>(id & 0xFF));
  out.push_back(static_cast<uint8_t>(id >> 8));
  out.push_back(static_cast<uint8_t>(body.size() & 0xFF));
  out.push_back(static_cast<uint8_t>(body.size() >> 8));
  out.insert(out.end(), body.data.begin(), body.data.end());
}

void PutSmallRecord(std::vector<uint8_t>& out, uint16_t id, const uint8_t* data, std::size_t n) {
  const uint8_t head[4] = {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8),
                           static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
  out.insert(out.end(), head, head + 4);
  out.insert(out.end(), data, data + n);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

bool Compressible(const std::u16string& s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
}

void PutChars(Bytes& b, const std::u16string& s, std::size_t from, std::size_t n, bool compressed) {
  for (std::size_t i = from; i < from + n; ++i) {
    if (compressed) b.U8(s[i]);
    else b.U16(s[i]);
  }
}

// Unicode string with an 8-bit (short) or 16-bit character count.
void PutString(Bytes& b, const std::u16string& s, bool shortLength) {
  const bool compressed = Compressible(s);
  if (shortLength) b.U8(static_cast<unsigned>(s.size()));
  else b.U16(static_cast<unsigned>(s.size()));
  b.U8(compressed ? 0 : 1);
  PutChars(b, s, 0, s.size(), compressed);
}

void PutBof(std::vector<uint8_t>& out, uint16_t type) {
  Bytes b;
  b.U16(biff::kBiff8Version);
  b.U16(type);
  b.U16(0x0DBB);  // build
  b.U16(0x07CC);  // year
  b.U32(0x000080C9);  // file history flags
  b.U32(0x00000206);  // lowest version that can read all records
  PutRecord(out, biff::kBof, b);
}

void PutEof(std::vector<uint8_t>& out) { PutRecord(out, biff::kEof, Bytes{}); }

// ---- checks ------------------------------------------------------------------

char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 32);
  if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 80);
  return c;
}

bool CheckSheetName(const std::u16string& name, std::set<std::u16string>& seen, std::string* error) {
  const std::string shown = Utf16ToUtf8(name);
  if (name.empty() || name.size() > static_cast<std::size_t>(kMaxSheetNameLength)) {
    Fail(error, "Недопустимое имя листа \"" + shown + "\": допускается от 1 до 31 символа");
    return false;
  }
  for (char16_t c : name) {
    if (c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' || c == u'\\' ||
        c < 0x20) {
      Fail(error, "Недопустимый символ в имени листа \"" + shown + "\"");
      return false;
    }
  }
  if (name.front() == u'\'' || name.back() == u'\'') {
    Fail(error, "Имя листа \"" + shown + "\" не может начинаться или заканчиваться апострофом");
    return false;
  }
  std::u16string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(), FoldCase);
  if (!seen.insert(folded).second) {
    Fail(error, "Имя листа \"" + shown + "\" повторяется");
    return false;
  }
  return true;
}

bool CheckSheetSize(const Sheet& sheet, std::string* error) {
  const std::string name = "Лист \"" + sheet.name + "\": ";
  if (!sheet.rows.empty()) {
    if (sheet.rows.begin()->first < 0 || sheet.rows.rbegin()->first >= kMaxRows) {
      Fail(error, name + "строк больше 65536 - книга не записана");
      return false;
    }
    for (const auto& [row, cells] : sheet.rows) {
      if (!cells.empty() && (cells.begin()->first < 0 || cells.rbegin()->first >= kMaxColumns)) {
        Fail(error, name + "столбцов больше 256 - книга не записана");
        return false;
      }
    }
  }
  for (const Range& m : sheet.merges) {
    if (m.firstRow < 0 || m.lastRow >= kMaxRows || m.firstColumn < 0 || m.lastColumn >= kMaxColumns ||
        m.firstRow > m.lastRow || m.firstColumn > m.lastColumn) {
      Fail(error, name + "объединение ячеек вне пределов листа - книга не записана");
      return false;
    }
  }
  for (const auto& [row, h] : sheet.rowHeights) {
    if (row < 0 || row >= kMaxRows) {
      Fail(error, name + "строк больше 65536 - книга не записана");
      return false;
    }
  }
  for (int row : sheet.pageBreaks) {
    if (row < 0 || row >= kMaxRows) {
      Fail(error, name + "строк больше 65536 - книга не записана");
      return false;
    }
  }
  for (const auto& [col, w] : sheet.columnWidths) {
    if (col < 0 || col >= kMaxColumns) {
      Fail(error, name + "столбцов больше 256 - книга не записана");
      return false;
    }
  }
  return true;
}

// ---- globals -----------------------------------------------------------------

class Writer {
 public:
  explicit Writer(const Workbook& book) : book_(book) {}
  bool Build(std::vector<uint8_t>& out, std::string* error);

 private:
  const Workbook& book_;
  std::vector<std::u16string> sst_;
  std::unordered_map<std::u16string, uint32_t> sstIndex_;
  std::unordered_map<std::string, uint32_t> byUtf8_;  // texts already looked up
  uint32_t sstTotal_ = 0;
  std::map<std::string, int> formatIds_;  // custom number format -> FORMAT index

  int FontIndex(int model) const {
    if (model < 0 || model >= static_cast<int>(book_.fonts.size())) model = 0;
    return model < 4 ? model : model + 1;  // FONT index 4 does not exist
  }
  int XfIndex(int model) const {
    if (model < 0 || model >= static_cast<int>(book_.formats.size())) model = 0;
    return biff::kFirstCellXf + model;
  }
  int NumberFormatId(const std::string& code) const {
    if (code.empty() || code == kGeneralFormat) return 0;
    const auto it = formatIds_.find(code);
    return it == formatIds_.end() ? 0 : it->second;
  }
  // The text's index in the shared-string table, added when new; each call
  // counts one reference.
  uint32_t SharedString(const std::string& utf8) {
    ++sstTotal_;
    const auto seen = byUtf8_.find(utf8);
    if (seen != byUtf8_.end()) return seen->second;
    std::u16string s = Utf8ToUtf16(CutUtf8ToUtf16Units(utf8, kMaxTextLength));
    const auto it = sstIndex_.find(s);
    if (it != sstIndex_.end()) {
      byUtf8_.emplace(utf8, it->second);
      return it->second;
    }
    const auto index = static_cast<uint32_t>(sst_.size());
    sstIndex_.emplace(s, index);
    byUtf8_.emplace(utf8, index);
    sst_.push_back(std::move(s));
    return index;
  }

  void PutFonts(std::vector<uint8_t>& out) const;
  void PutFormatsAndXfs(std::vector<uint8_t>& out);
  void PutSst(std::vector<uint8_t>& out) const;
  void PutSheet(std::vector<uint8_t>& out, const Sheet& sheet, bool first);
  void PutCells(std::vector<uint8_t>& out, const Sheet& sheet);
};

void Writer::PutFonts(std::vector<uint8_t>& out) const {
  std::vector<Font> fonts = book_.fonts;
  if (fonts.empty()) fonts.emplace_back();
  while (fonts.size() < 4) fonts.push_back(fonts.front());
  for (const Font& f : fonts) {
    Bytes b;
    b.U16(static_cast<unsigned>(std::clamp(f.heightTwips, 20, 8191)));
    b.U16((f.bold ? 0x0001 : 0) | (f.italic ? 0x0002 : 0));  // bit 0 repeats the weight for old readers
    b.U16(f.colour);
    b.U16(f.bold ? 700 : 400);
    b.U16(0);  // no super/subscript
    b.U8(0);   // no underline
    b.U8(0);   // family
    b.U8(0);   // character set: ANSI
    b.U8(0);
    std::u16string name = Utf8ToUtf16(f.name.empty() ? "Arial" : f.name);
    if (name.size() > 255) name.resize(255);
    PutString(b, name, true);
    PutRecord(out, biff::kFont, b);
  }
}

void Writer::PutFormatsAndXfs(std::vector<uint8_t>& out) {
  for (const CellFormat& f : book_.formats) {
    if (f.numberFormat.empty() || f.numberFormat == kGeneralFormat) continue;
    if (formatIds_.count(f.numberFormat)) continue;
    const int id = biff::kFirstCustomFormat + static_cast<int>(formatIds_.size());
    formatIds_[f.numberFormat] = id;
    Bytes b;
    b.U16(static_cast<unsigned>(id));
    std::u16string code = Utf8ToUtf16(f.numberFormat);
    if (code.size() > 255) code.resize(255);
    PutString(b, code, false);
    PutRecord(out, biff::kFormat, b);
  }
  auto putXf = [&](int font, int format, bool style, unsigned align, unsigned usedAttributes, unsigned borders) {
    // Thin lines (style 1) in black (palette 8) on the sides asked for.
    auto line = [borders](unsigned side) { return (borders & side) ? 1u : 0u; };
    auto colour = [borders](unsigned side) { return (borders & side) ? 8u : 0u; };
    Bytes b;
    b.U16(static_cast<unsigned>(font));
    b.U16(static_cast<unsigned>(format));
    b.U16(style ? 0xFFF5 : 0x0001);  // style: locked, parent 0xFFF; cell: locked, parent XF 0
    b.U8(align);
    b.U8(0);                 // no rotation
    b.U8(0);                 // no indent
    b.U8(usedAttributes);
    b.U32(line(kBorderLeft) | line(kBorderRight) << 4 | line(kBorderTop) << 8 | line(kBorderBottom) << 12 |
          colour(kBorderLeft) << 16 | colour(kBorderRight) << 23);
    b.U32(colour(kBorderTop) | colour(kBorderBottom) << 7);  // no diagonal, no fill
    b.U16(0x20C0);           // pattern colours 64/65
    PutRecord(out, biff::kXf, b);
  };
  putXf(0, 0, true, 0x20, 0x00, 0);                    // style "Normal"
  for (int i = 1; i < biff::kFirstCellXf; ++i) putXf(0, 0, true, 0x20, 0xF4, 0);
  for (const CellFormat& f : book_.formats) {
    const unsigned align = (static_cast<unsigned>(f.horizontal) & 0x07) | (f.wrap ? 0x08 : 0) |
                           ((static_cast<unsigned>(f.vertical) & 0x07) << 4);
    putXf(FontIndex(f.font), NumberFormatId(f.numberFormat), false, align, 0xF8, f.borders);
  }
  Bytes style;  // built-in style "Normal" on XF 0
  style.U16(0x8000);
  style.U8(0);
  style.U8(0xFF);
  PutRecord(out, biff::kStyle, style);
}

void Writer::PutSst(std::vector<uint8_t>& out) const {
  const std::size_t perBucket = std::max<std::size_t>(8, sst_.size() / 128 + 1);
  Bytes extsst;
  extsst.U16(static_cast<unsigned>(perBucket));

  uint16_t recordId = biff::kSst;
  std::size_t recordStart = out.size();
  Bytes body;
  body.U32(sstTotal_);
  body.U32(static_cast<uint32_t>(sst_.size()));
  auto flush = [&] {
    PutRecord(out, recordId, body);
    body.data.clear();
    recordId = biff::kContinue;
    recordStart = out.size();
  };
  for (std::size_t i = 0; i < sst_.size(); ++i) {
    const std::u16string& s = sst_[i];
    const bool compressed = Compressible(s);
    const std::size_t charSize = compressed ? 1 : 2;
    // The string's header and its first character (both halves of a
    // surrogate pair) stay in one record.
    const std::size_t firstUnits = s.empty() ? 0 : (s.size() > 1 && IsHighSurrogate(s[0]) ? 2 : 1);
    if (body.size() + 3 + firstUnits * charSize > biff::kMaxRecordData) flush();
    if (i % perBucket == 0) {
      extsst.U32(static_cast<uint32_t>(recordStart + 4 + body.size()));
      extsst.U16(static_cast<unsigned>(4 + body.size()));
      extsst.U16(0);
    }
    body.U16(static_cast<unsigned>(s.size()));
    body.U8(compressed ? 0 : 1);
    std::size_t done = 0;
    while (done < s.size()) {
      const std::size_t room = (biff::kMaxRecordData - body.size()) / charSize;
      if (room == 0) {
        flush();
        body.U8(compressed ? 0 : 1);  // a continued string repeats its flags
        continue;
      }
      std::size_t n = std::min(room, s.size() - done);
      // A surrogate pair is never split over two records: readers take
      // each record's characters as a string of its own.
      if (done + n < s.size() && IsHighSurrogate(s[done + n - 1])) --n;
      if (n == 0) {
        flush();
        body.U8(compressed ? 0 : 1);
        continue;
      }
      PutChars(body, s, done, n, compressed);
      done += n;
    }
  }
  flush();
  PutRecord(out, biff::kExtSst, extsst);
}

// ---- worksheets --------------------------------------------------------------

// Bytes a sheet's records take at most (cells at 18, rows at 20), so that
// the stream grows once.
std::size_t SheetSizeEstimate(const Sheet& sheet) {
  std::size_t cellCount = 0;
  for (const auto& [row, columns] : sheet.rows) cellCount += columns.size();
  return 18 * cellCount + 20 * (sheet.rows.size() + sheet.rowHeights.size()) + 16 * sheet.columnWidths.size() +
         8 * sheet.merges.size() + 6 * sheet.pageBreaks.size() + 1024;
}

void PutDouble(std::vector<uint8_t>& out, uint16_t id, double v) {
  Bytes b;
  b.Double(v);
  PutRecord(out, id, b);
}

void Writer::PutCells(std::vector<uint8_t>& out, const Sheet& sheet) {
  // Every row that has cells or a height of its own gets a ROW record.
  std::set<int> rowSet;
  for (const auto& [row, cells] : sheet.rows)
    if (!cells.empty()) rowSet.insert(row);
  for (const auto& [row, h] : sheet.rowHeights) rowSet.insert(row);
  const std::vector<int> rowList(rowSet.begin(), rowSet.end());

  for (std::size_t block = 0; block < rowList.size(); block += 32) {
    const std::size_t end = std::min(rowList.size(), block + 32);
    for (std::size_t i = block; i < end; ++i) {
      const int row = rowList[i];
      const auto cells = sheet.rows.find(row);
      const bool hasCells = cells != sheet.rows.end() && !cells->second.empty();
      const auto custom = sheet.rowHeights.find(row);
      Bytes b;
      b.U16(static_cast<unsigned>(row));
      b.U16(hasCells ? static_cast<unsigned>(cells->second.begin()->first) : 0);
      b.U16(hasCells ? static_cast<unsigned>(cells->second.rbegin()->first + 1) : 0);
      if (custom != sheet.rowHeights.end()) {
        b.U16(static_cast<unsigned>(std::clamp(custom->second, 0, 8190)));
      } else {
        b.U16(static_cast<unsigned>(std::clamp(sheet.defaultRowHeight, 0, 8190)));
      }
      b.U16(0);
      b.U16(0);
      b.U16(0x0100 | (custom != sheet.rowHeights.end() ? 0x0040 : 0));
      b.U16(biff::kFirstCellXf);
      PutRecord(out, biff::kRow, b);
    }
    for (std::size_t i = block; i < end; ++i) {
      const auto cells = sheet.rows.find(rowList[i]);
      if (cells == sheet.rows.end()) continue;
      for (const auto& [column, cell] : cells->second) {
        // Cell records are small and many: built on the stack.
        uint8_t b[14];
        auto put16 = [&b](int at, unsigned v) {
          b[at] = static_cast<uint8_t>(v & 0xFF);
          b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        };
        put16(0, static_cast<unsigned>(rowList[i]));
        put16(2, static_cast<unsigned>(column));
        put16(4, static_cast<unsigned>(XfIndex(cell.format)));
        switch (cell.kind) {
          case CellKind::Text: {
            const uint32_t index = byUtf8_.at(cell.text);
            put16(6, index & 0xFFFF);
            put16(8, index >> 16);
            PutSmallRecord(out, biff::kLabelSst, b, 10);
            break;
          }
          case CellKind::Number: {
            const double v = std::isfinite(cell.number) ? cell.number : 0.0;
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int k = 0; k < 8; ++k) b[6 + k] = static_cast<uint8_t>((bits >> (8 * k)) & 0xFF);
            PutSmallRecord(out, biff::kNumber, b, 14);
            break;
          }
          case CellKind::Blank:
            PutSmallRecord(out, biff::kBlank, b, 6);
            break;
        }
      }
    }
  }
}

void Writer::PutSheet(std::vector<uint8_t>& out, const Sheet& sheet, bool first) {
  out.reserve(out.size() + SheetSizeEstimate(sheet));
  PutBof(out, biff::kBofWorksheet);
  {
    Bytes b;  // default row height
    b.U16(0);
    b.U16(static_cast<unsigned>(std::clamp(sheet.defaultRowHeight, 0, 8190)));
    PutRecord(out, biff::kDefaultRowHeight, b);
  }
  {
    Bytes b;  // WSBOOL: outline symbols shown, summary rows below/right
    b.U16(0x04C1);
    PutRecord(out, biff::kWsBool, b);
  }
  if (!sheet.pageBreaks.empty()) {
    std::vector<int> breaks = sheet.pageBreaks;
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    breaks.erase(std::remove(breaks.begin(), breaks.end(), 0), breaks.end());
    breaks.resize(std::min<std::size_t>(breaks.size(), 1026));  // what one record holds
    Bytes b;  // HORIZONTALPAGEBREAKS: the row below each break, over all columns
    b.U16(static_cast<unsigned>(breaks.size()));
    for (int row : breaks) {
      b.U16(static_cast<unsigned>(row));
      b.U16(0);
      b.U16(kMaxColumns - 1);
    }
    PutRecord(out, biff::kHorizontalPageBreaks, b);
  }
  PutDouble(out, biff::kLeftMargin, sheet.page.leftMargin);
  PutDouble(out, biff::kRightMargin, sheet.page.rightMargin);
  PutDouble(out, biff::kTopMargin, sheet.page.topMargin);
  PutDouble(out, biff::kBottomMargin, sheet.page.bottomMargin);
  {
    Bytes b;  // SETUP
    b.U16(static_cast<unsigned>(std::clamp(sheet.page.paperSize, 0, 0xFFFF)));
    b.U16(static_cast<unsigned>(std::clamp(sheet.page.scale, 10, 400)));
    b.U16(1);  // first page number
    b.U16(1);  // fit width
    b.U16(1);  // fit height
    b.U16(sheet.page.landscape ? 0x0000 : 0x0002);
    b.U16(600);
    b.U16(600);
    b.Double(sheet.page.headerMargin);
    b.Double(sheet.page.footerMargin);
    b.U16(1);  // copies
    PutRecord(out, biff::kSetup, b);
  }
  {
    Bytes b;
    b.U16(static_cast<unsigned>(std::clamp(sheet.defaultColumnWidth, 0, 255)));
    PutRecord(out, biff::kDefColWidth, b);
  }
  for (const auto& [column, width] : sheet.columnWidths) {
    Bytes b;
    b.U16(static_cast<unsigned>(column));
    b.U16(static_cast<unsigned>(column));
    b.U16(static_cast<unsigned>(std::lround(std::clamp(width, 0.0, 255.0) * 256)));
    b.U16(biff::kFirstCellXf);
    b.U16(0);
    b.U16(0);
    PutRecord(out, biff::kColInfo, b);
  }
  {
    Bytes b;  // DIMENSIONS: first used row, last used row + 1, same for columns
    const int lastRow = sheet.LastRow();
    int firstRow = 0, firstColumn = 0;
    if (lastRow >= 0) {
      firstRow = kMaxRows;
      firstColumn = kMaxColumns;
      for (const auto& [row, cells] : sheet.rows) {
        if (cells.empty()) continue;
        firstRow = std::min(firstRow, row);
        firstColumn = std::min(firstColumn, cells.begin()->first);
      }
    }
    b.U32(static_cast<uint32_t>(firstRow));
    b.U32(static_cast<uint32_t>(lastRow + 1));
    b.U16(static_cast<unsigned>(firstColumn));
    b.U16(static_cast<unsigned>(sheet.LastColumn() + 1));
    b.U16(0);
    PutRecord(out, biff::kDimensions, b);
  }
  PutCells(out, sheet);
  {
    Bytes b;  // WINDOW2: grid, headers, zeros, outline; the first sheet selected
    b.U16(0x00B6 | (first ? 0x0600 : 0));
    b.U16(0);
    b.U16(0);
    b.U16(64);  // grid colour: automatic
    b.U16(0);
    b.U16(0);
    b.U16(0);
    b.U32(0);
    PutRecord(out, biff::kWindow2, b);
  }
  for (std::size_t i = 0; i < sheet.merges.size(); i += 1026) {
    const std::size_t n = std::min<std::size_t>(1026, sheet.merges.size() - i);
    Bytes b;
    b.U16(static_cast<unsigned>(n));
    for (std::size_t k = i; k < i + n; ++k) {
      const Range& m = sheet.merges[k];
      b.U16(static_cast<unsigned>(m.firstRow));
      b.U16(static_cast<unsigned>(m.lastRow));
      b.U16(static_cast<unsigned>(m.firstColumn));
      b.U16(static_cast<unsigned>(m.lastColumn));
    }
    PutRecord(out, biff::kMergedCells, b);
  }
  PutEof(out);
}

bool Writer::Build(std::vector<uint8_t>& out, std::string* error) {
  if (book_.sheets.empty()) {
    Fail(error, "Книга не содержит ни одного листа");
    return false;
  }
  std::set<std::u16string> seen;
  for (const Sheet& sheet : book_.sheets) {
    if (!CheckSheetName(Utf8ToUtf16(sheet.name), seen, error)) return false;
    if (!CheckSheetSize(sheet, error)) return false;
  }

  // The shared-string table in the order the sheets' cells will use it,
  // then the globals, then the sheets straight behind them.
  for (const Sheet& sheet : book_.sheets)
    for (const auto& [row, cells] : sheet.rows)
      for (const auto& [column, cell] : cells)
        if (cell.kind == CellKind::Text) SharedString(cell.text);

  out.clear();
  std::size_t estimate = 4096;
  for (const std::u16string& text : sst_) estimate += 3 + 2 * text.size();
  for (const Sheet& sheet : book_.sheets) estimate += SheetSizeEstimate(sheet);
  out.reserve(estimate + estimate / 64);  // CONTINUE headers and bucket entries
  PutBof(out, biff::kBofGlobals);
  {
    Bytes b;
    b.U16(1200);  // texts are UTF-16
    PutRecord(out, biff::kCodePage, b);
  }
  {
    Bytes b;  // WINDOW1
    b.U16(0x0168);
    b.U16(0x001E);
    b.U16(0x3A5C);
    b.U16(0x2328);
    b.U16(0x0038);
    b.U16(0);  // active sheet
    b.U16(0);  // first visible tab
    b.U16(1);  // selected tabs
    b.U16(0x0258);
    PutRecord(out, biff::kWindow1, b);
  }
  {
    Bytes b;
    b.U16(0);  // dates count from 1900
    PutRecord(out, biff::kDateMode, b);
  }
  PutFonts(out);
  PutFormatsAndXfs(out);
  std::vector<std::size_t> boundSheetAt;
  for (const Sheet& sheet : book_.sheets) {
    Bytes b;
    b.U32(0);  // position of the sheet's BOF, filled in below
    b.U16(0);  // visible worksheet
    PutString(b, Utf8ToUtf16(sheet.name), true);
    boundSheetAt.push_back(out.size() + 4);
    PutRecord(out, biff::kBoundSheet, b);
  }
  PutSst(out);
  PutEof(out);

  for (std::size_t i = 0; i < book_.sheets.size(); ++i) {
    const auto pos = static_cast<uint32_t>(out.size());
    for (int k = 0; k < 4; ++k) out[boundSheetAt[i] + k] = static_cast<uint8_t>((pos >> (8 * k)) & 0xFF);
    PutSheet(out, book_.sheets[i], i == 0);
  }
  return true;
}

}  // namespace

bool BuildWorkbookStream(const Workbook& book, std::vector<uint8_t>& stream, std::string* error) {
  Writer writer(book);
  return writer.Build(stream, error);
}

}  // namespace vestra::xls
