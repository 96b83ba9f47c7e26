// BIFF8 writer: the workbook model turned into the "Workbook" stream.
//
// Globals: BOF, CODEPAGE (1200, UTF-16), WINDOW1, DATEMODE, FONT, FORMAT,
// XF (15 style XFs, then one cell XF per model format), STYLE, PALETTE (when
// a cell's background needs a colour that the default palette lacks),
// BOUNDSHEET,
// SST (+ CONTINUE), EXTSST, EOF. Each worksheet: BOF, DEFAULTROWHEIGHT,
// WSBOOL, HORIZONTALPAGEBREAKS (when the sheet has breaks), margins, SETUP,
// DEFCOLWIDTH, COLINFO, DIMENSIONS, blocks of up to 32 ROW records each
// followed by the cells of those rows (LABELSST, NUMBER, BLANK), WINDOW2,
// MERGEDCELLS, EOF. The sheets follow the globals directly: the
// shared-string table is filled from their cells first.
//
// The records go straight from the model to their destination in pieces.
// A first pass only counts bytes: it gives the positions of the sheets
// that BOUNDSHEET names before they are written, and the stream's size.
#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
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

// Where the records go: counted only, or gathered in a buffer that is
// handed on whenever it fills.
class Sink {
 public:
  // Counts bytes only.
  Sink() = default;
  explicit Sink(const StreamPiece& put) : put_(&put), buffer_(new uint8_t[kBuffer]) {}

  void Write(const void* data, std::size_t n) {
    position_ += n;
    if (put_ == nullptr) return;
    if (used_ + n > kBuffer) {
      Flush();
      if (n > kBuffer) {
        Hand(static_cast<const uint8_t*>(data), n);
        return;
      }
    }
    if (n > 0) std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
  }
  // Bytes written so far: the stream position of the next record.
  std::size_t Position() const { return position_; }
  // Hands on what is buffered; false when a piece was refused.
  bool Flush() {
    if (used_ > 0) Hand(buffer_.get(), used_);
    used_ = 0;
    return ok_;
  }

 private:
  static constexpr std::size_t kBuffer = 64 * 1024;
  const StreamPiece* put_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t used_ = 0;
  std::size_t position_ = 0;
  bool ok_ = true;

  void Hand(const uint8_t* data, std::size_t n) {
    if (ok_) ok_ = (*put_)(data, n);
  }
};

void PutSmallRecord(Sink& out, uint16_t id, const uint8_t* data, std::size_t n) {
  uint8_t record[4 + 32];
  record[0] = static_cast<uint8_t>(id & 0xFF);
  record[1] = static_cast<uint8_t>(id >> 8);
  record[2] = static_cast<uint8_t>(n & 0xFF);
  record[3] = static_cast<uint8_t>(n >> 8);
  if (n > 0) std::memcpy(record + 4, data, n);
  out.Write(record, 4 + n);
}

void PutRecord(Sink& out, uint16_t id, const Bytes& body) {
  if (body.size() <= 32) {
    PutSmallRecord(out, id, body.data.data(), body.size());
    return;
  }
  const uint8_t head[4] = {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8),
                           static_cast<uint8_t>(body.size() & 0xFF), static_cast<uint8_t>(body.size() >> 8)};
  out.Write(head, 4);
  out.Write(body.data.data(), body.size());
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

void PutBof(Sink& out, uint16_t type) {
  Bytes b;
  b.U16(biff::kBiff8Version);
  b.U16(type);
  b.U16(0x0DBB);  // build
  b.U16(0x07CC);  // year
  b.U32(0x000080C9);  // file history flags
  b.U32(0x00000206);  // lowest version that can read all records
  PutRecord(out, biff::kBof, b);
}

void PutEof(Sink& out) { PutRecord(out, biff::kEof, Bytes{}); }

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
    if (sheet.rows.front().index < 0 || sheet.rows.back().index >= kMaxRows) {
      Fail(error, name + "строк больше 65536 - книга не записана");
      return false;
    }
    for (const Row& row : sheet.rows) {
      const std::vector<Cell>& cells = row.cells;
      if (!cells.empty() && (cells.front().column < 0 || cells.back().column >= kMaxColumns)) {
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
  // Checks the workbook and gathers its shared strings; false (with the
  // message) when the workbook cannot be written.
  bool Prepare(std::string* error);
  // The whole stream into `out`; the sizes come from a counting run first.
  void Put(Sink& out);
  std::size_t StreamSize() const { return streamSize_; }

 private:
  const Workbook& book_;
  // The shared-string table in the order of first use. The strings lie in
  // a deque, which never moves them: the index looks at them in place.
  std::deque<std::u16string> sst_;
  std::unordered_map<std::u16string_view, uint32_t> sstIndex_;
  // Per string table of the sheets: text number -> SST index (kNone: unused).
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  std::vector<std::pair<const StringTable*, std::vector<uint32_t>>> remaps_;
  uint32_t sstTotal_ = 0;
  std::map<std::string, int> formatIds_;  // custom number format -> FORMAT index
  // The palette (indices 8 to 63) and the palette index of each background
  // colour of the formats.
  std::array<uint32_t, biff::kPaletteSize> palette_{};
  std::map<uint32_t, int> fillIndex_;
  std::vector<uint32_t> sheetAt_;         // BOF position of each sheet
  std::size_t streamSize_ = 0;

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
  std::vector<uint32_t>& RemapOf(const Sheet& sheet) {
    const StringTable* table = &sheet.Strings();
    for (auto& [t, remap] : remaps_)
      if (t == table) return remap;
    remaps_.emplace_back(table, std::vector<uint32_t>(table->Size(), kNone));
    return remaps_.back().second;
  }
  // The text's index in the shared-string table, added when new; each call
  // counts one reference.
  uint32_t SharedString(std::vector<uint32_t>& remap, const StringTable& table, uint32_t id) {
    ++sstTotal_;
    if (id >= remap.size()) id = 0;  // a number the table never gave: the empty text
    if (remap[id] != kNone) return remap[id];
    const std::string_view utf8 = table.Get(id);
    std::u16string s = Utf8ToUtf16(utf8.substr(0, Utf8PrefixForUtf16Units(utf8, kMaxTextLength)));
    uint32_t index;
    const auto it = sstIndex_.find(s);
    if (it != sstIndex_.end()) {
      index = it->second;
    } else {
      index = static_cast<uint32_t>(sst_.size());
      sst_.push_back(std::move(s));
      sstIndex_.emplace(sst_.back(), index);
    }
    remap[id] = index;
    return index;
  }
  uint32_t SstIndexOf(const std::vector<uint32_t>& remap, uint32_t id) const {
    return remap[id < remap.size() ? id : 0];
  }

  void PutGlobals(Sink& out);
  void PutPrintTitles(Sink& out);
  void PutFonts(Sink& out) const;
  void PutFormatsAndXfs(Sink& out);
  void ChoosePalette();
  void PutPalette(Sink& out) const;
  void PutSst(Sink& out) const;
  void PutSheet(Sink& out, const Sheet& sheet, bool first);
  void PutCells(Sink& out, const Sheet& sheet);
};

void Writer::PutFonts(Sink& out) const {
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

void Writer::PutFormatsAndXfs(Sink& out) {
  std::set<std::string> written;
  for (const CellFormat& f : book_.formats) {
    if (f.numberFormat.empty() || f.numberFormat == kGeneralFormat) continue;
    if (!written.insert(f.numberFormat).second) continue;
    const auto known = formatIds_.find(f.numberFormat);
    const int id = known != formatIds_.end() ? known->second
                                             : biff::kFirstCustomFormat + static_cast<int>(formatIds_.size());
    formatIds_[f.numberFormat] = id;
    Bytes b;
    b.U16(static_cast<unsigned>(id));
    std::u16string code = Utf8ToUtf16(f.numberFormat);
    if (code.size() > 255) code.resize(255);
    PutString(b, code, false);
    PutRecord(out, biff::kFormat, b);
  }
  auto putXf = [&](int font, int format, bool style, unsigned align, unsigned usedAttributes, unsigned borders,
                   uint32_t fill) {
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
    // No diagonal; a background is a solid pattern in its palette colour.
    const auto index = fill == kNoFill ? fillIndex_.end() : fillIndex_.find(fill);
    const bool solid = index != fillIndex_.end();
    b.U32(colour(kBorderTop) | colour(kBorderBottom) << 7 | (solid ? 1u << 26 : 0u));
    b.U16(solid ? static_cast<unsigned>(index->second) | 64u << 7 : 0x20C0);  // pattern colours (default 64/65)
    PutRecord(out, biff::kXf, b);
  };
  putXf(0, 0, true, 0x20, 0x00, 0, kNoFill);                    // style "Normal"
  for (int i = 1; i < biff::kFirstCellXf; ++i) putXf(0, 0, true, 0x20, 0xF4, 0, kNoFill);
  for (const CellFormat& f : book_.formats) {
    const unsigned align = (static_cast<unsigned>(f.horizontal) & 0x07) | (f.wrap ? 0x08 : 0) |
                           ((static_cast<unsigned>(f.vertical) & 0x07) << 4);
    putXf(FontIndex(f.font), NumberFormatId(f.numberFormat), false, align, 0xF8, f.borders, f.fill);
  }
  Bytes style;  // built-in style "Normal" on XF 0
  style.U16(0x8000);
  style.U8(0);
  style.U8(0xFF);
  PutRecord(out, biff::kStyle, style);
  PutPalette(out);
}

// Each background colour takes the palette index that already holds it;
// a colour the palette lacks replaces an entry from the end of the palette
// that no font uses (black and red, which the fonts and borders name, stay).
// When the palette is full, a colour takes its nearest entry.
void Writer::ChoosePalette() {
  std::copy(std::begin(biff::kDefaultPalette), std::end(biff::kDefaultPalette), palette_.begin());
  fillIndex_.clear();
  std::set<int> taken{kColourBlack, kColourRed, biff::kFirstPaletteIndex + 1};  // black, red, white
  for (const Font& f : book_.fonts) taken.insert(f.colour);
  std::vector<uint32_t> missing;
  for (const CellFormat& f : book_.formats) {
    if (f.fill == kNoFill || fillIndex_.count(f.fill)) continue;
    const auto at = std::find(palette_.begin(), palette_.end(), f.fill);
    if (at == palette_.end()) {
      missing.push_back(f.fill);
      continue;
    }
    const int index = biff::kFirstPaletteIndex + static_cast<int>(at - palette_.begin());
    fillIndex_[f.fill] = index;
    taken.insert(index);
  }
  int slot = biff::kFirstPaletteIndex + biff::kPaletteSize - 1;
  for (uint32_t rgb : missing) {
    if (fillIndex_.count(rgb)) continue;
    while (slot >= biff::kFirstPaletteIndex && taken.count(slot)) --slot;
    if (slot >= biff::kFirstPaletteIndex) {
      palette_[static_cast<std::size_t>(slot - biff::kFirstPaletteIndex)] = rgb;
      fillIndex_[rgb] = slot;
      taken.insert(slot);
      continue;
    }
    auto distance = [rgb](uint32_t other) {
      long d = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const long c = static_cast<long>((rgb >> shift) & 0xFF) - static_cast<long>((other >> shift) & 0xFF);
        d += c * c;
      }
      return d;
    };
    const auto nearest = std::min_element(palette_.begin(), palette_.end(),
                                          [&](uint32_t a, uint32_t b) { return distance(a) < distance(b); });
    fillIndex_[rgb] = biff::kFirstPaletteIndex + static_cast<int>(nearest - palette_.begin());
  }
}

void Writer::PutPalette(Sink& out) const {
  if (std::equal(palette_.begin(), palette_.end(), std::begin(biff::kDefaultPalette))) return;
  Bytes b;
  b.U16(biff::kPaletteSize);
  for (uint32_t rgb : palette_) b.U32(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
  PutRecord(out, biff::kPalette, b);
}

void Writer::PutSst(Sink& out) const {
  const std::size_t perBucket = std::max<std::size_t>(8, sst_.size() / 128 + 1);
  Bytes extsst;
  extsst.U16(static_cast<unsigned>(perBucket));

  uint16_t recordId = biff::kSst;
  std::size_t recordStart = out.Position();
  Bytes body;
  body.U32(sstTotal_);
  body.U32(static_cast<uint32_t>(sst_.size()));
  auto flush = [&] {
    PutRecord(out, recordId, body);
    body.data.clear();
    recordId = biff::kContinue;
    recordStart = out.Position();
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

void PutDouble(Sink& out, uint16_t id, double v) {
  Bytes b;
  b.Double(v);
  PutRecord(out, id, b);
}

void Writer::PutCells(Sink& out, const Sheet& sheet) {
  // Every row that has cells or a height of its own gets a ROW record.
  struct Line {
    int row;
    const Row* cells;  // nullptr: a height only
  };
  std::vector<Line> lines;
  lines.reserve(sheet.rows.size() + sheet.rowHeights.size());
  {
    auto heights = sheet.rowHeights.begin();
    for (const Row& row : sheet.rows) {
      if (row.cells.empty()) continue;
      for (; heights != sheet.rowHeights.end() && heights->first < row.index; ++heights)
        lines.push_back({heights->first, nullptr});
      if (heights != sheet.rowHeights.end() && heights->first == row.index) ++heights;
      lines.push_back({row.index, &row});
    }
    for (; heights != sheet.rowHeights.end(); ++heights) lines.push_back({heights->first, nullptr});
  }
  const std::vector<uint32_t>& remap = RemapOf(sheet);
  uint8_t b[20];
  auto put16 = [&b](int at, unsigned v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };

  for (std::size_t block = 0; block < lines.size(); block += 32) {
    const std::size_t end = std::min(lines.size(), block + 32);
    for (std::size_t i = block; i < end; ++i) {
      const int row = lines[i].row;
      const Row* cells = lines[i].cells;
      const auto custom = sheet.rowHeights.find(row);
      put16(0, static_cast<unsigned>(row));
      put16(2, cells ? static_cast<unsigned>(cells->cells.front().column) : 0);
      put16(4, cells ? static_cast<unsigned>(cells->cells.back().column + 1) : 0);
      if (custom != sheet.rowHeights.end()) {
        put16(6, static_cast<unsigned>(std::clamp(custom->second, 0, 8190)));
      } else {
        put16(6, static_cast<unsigned>(std::clamp(sheet.defaultRowHeight, 0, 8190)));
      }
      put16(8, 0);
      put16(10, 0);
      put16(12, 0x0100 | (custom != sheet.rowHeights.end() ? 0x0040 : 0));
      put16(14, biff::kFirstCellXf);
      PutSmallRecord(out, biff::kRow, b, 16);
    }
    for (std::size_t i = block; i < end; ++i) {
      if (lines[i].cells == nullptr) continue;
      for (const Cell& cell : lines[i].cells->cells) {
        // Cell records are small and many: built on the stack.
        put16(0, static_cast<unsigned>(lines[i].row));
        put16(2, static_cast<unsigned>(cell.column));
        put16(4, static_cast<unsigned>(XfIndex(cell.format)));
        switch (cell.kind) {
          case CellKind::Text: {
            const uint32_t index = SstIndexOf(remap, cell.text);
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

void Writer::PutSheet(Sink& out, const Sheet& sheet, bool first) {
  PutBof(out, biff::kBofWorksheet);
  {
    Bytes b;  // default row height
    b.U16(0);
    b.U16(static_cast<unsigned>(std::clamp(sheet.defaultRowHeight, 0, 8190)));
    PutRecord(out, biff::kDefaultRowHeight, b);
  }
  {
    Bytes b;  // WSBOOL: outline symbols shown, summary rows below/right, fit to pages
    b.U16(0x04C1 | (sheet.page.fitToPage ? 0x0100 : 0));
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
    b.U16(static_cast<unsigned>(std::clamp(sheet.page.fitWidth, 0, 0x7FFF)));   // pages across
    b.U16(static_cast<unsigned>(std::clamp(sheet.page.fitHeight, 0, 0x7FFF)));  // pages down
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
      for (const Row& row : sheet.rows) {
        if (row.cells.empty()) continue;
        firstRow = std::min(firstRow, row.index);
        firstColumn = std::min(firstColumn, row.cells.front().column);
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

bool Writer::Prepare(std::string* error) {
  if (book_.sheets.empty()) {
    Fail(error, "Книга не содержит ни одного листа");
    return false;
  }
  std::set<std::u16string> seen;
  for (const Sheet& sheet : book_.sheets) {
    if (!CheckSheetName(Utf8ToUtf16(sheet.name), seen, error)) return false;
    if (!CheckSheetSize(sheet, error)) return false;
  }

  // The shared-string table in the order the sheets' cells will use it.
  for (const Sheet& sheet : book_.sheets) {
    std::vector<uint32_t>& remap = RemapOf(sheet);
    for (const Row& row : sheet.rows)
      for (const Cell& cell : row.cells)
        if (cell.kind == CellKind::Text) SharedString(remap, sheet.Strings(), cell.text);
  }
  ChoosePalette();
  // Positions and size from a run that only counts.
  sheetAt_.assign(book_.sheets.size(), 0);
  Sink counter;
  Put(counter);
  streamSize_ = counter.Position();
  return true;
}

void Writer::PutGlobals(Sink& out) {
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
  for (std::size_t i = 0; i < book_.sheets.size(); ++i) {
    Bytes b;
    b.U32(sheetAt_[i]);  // position of the sheet's BOF
    b.U16(0);            // visible worksheet
    PutString(b, Utf8ToUtf16(book_.sheets[i].name), true);
    PutRecord(out, biff::kBoundSheet, b);
  }
  PutPrintTitles(out);
  PutSst(out);
  PutEof(out);
}

// The rows each sheet repeats on its printed pages: the built-in name
// "Print_Titles" local to the sheet, whose formula is the 3-D area of those
// whole rows (tArea3d) through the workbook's own entry of EXTERNSHEET
// (one per sheet, after the SUPBOOK that stands for this workbook).
void Writer::PutPrintTitles(Sink& out) {
  auto hasTitles = [](const Sheet& s) {
    return s.page.titleFirstRow >= 0 && s.page.titleFirstRow <= s.page.titleLastRow &&
           s.page.titleLastRow < kMaxRows;
  };
  if (std::none_of(book_.sheets.begin(), book_.sheets.end(), hasTitles)) return;
  const std::size_t count = std::min<std::size_t>(book_.sheets.size(), 0xFFFF);
  {
    Bytes b;  // SUPBOOK: this workbook's own sheets
    b.U16(static_cast<unsigned>(count));
    b.U16(0x0401);
    PutRecord(out, biff::kSupBook, b);
  }
  {
    Bytes b;  // EXTERNSHEET: entry i names sheet i of this workbook
    b.U16(static_cast<unsigned>(count));
    for (std::size_t i = 0; i < count; ++i) {
      b.U16(0);
      b.U16(static_cast<unsigned>(i));
      b.U16(static_cast<unsigned>(i));
    }
    PutRecord(out, biff::kExternSheet, b);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const Sheet& sheet = book_.sheets[i];
    if (!hasTitles(sheet)) continue;
    Bytes formula;
    formula.U8(biff::kPtgArea3d);
    formula.U16(static_cast<unsigned>(i));  // EXTERNSHEET entry
    formula.U16(static_cast<unsigned>(sheet.page.titleFirstRow));
    formula.U16(static_cast<unsigned>(sheet.page.titleLastRow));
    formula.U16(0);                 // column A, absolute
    formula.U16(kMaxColumns - 1);   // column IV, absolute
    Bytes b;  // NAME
    b.U16(biff::kNameBuiltIn);
    b.U8(0);  // no keyboard shortcut
    b.U8(1);  // characters of the name: the built-in code
    b.U16(static_cast<unsigned>(formula.size()));
    b.U16(0);
    b.U16(static_cast<unsigned>(i + 1));  // local to sheet i (counted from 1)
    b.U8(0);  // menu text, description, help topic, status bar text: none
    b.U8(0);
    b.U8(0);
    b.U8(0);
    b.U8(0);  // name characters compressed
    b.U8(biff::kBuiltInPrintTitles);
    b.data.insert(b.data.end(), formula.data.begin(), formula.data.end());
    PutRecord(out, biff::kName, b);
  }
}

void Writer::Put(Sink& out) {
  // The globals, then the sheets straight behind them.
  PutGlobals(out);
  for (std::size_t i = 0; i < book_.sheets.size(); ++i) {
    sheetAt_[i] = static_cast<uint32_t>(out.Position());
    PutSheet(out, book_.sheets[i], i == 0);
  }
}

}  // namespace

bool WriteWorkbookStream(const Workbook& book, const StreamPiece& put, std::size_t* size, std::string* error) {
  Writer writer(book);
  if (!writer.Prepare(error)) return false;
  if (size) *size = writer.StreamSize();
  Sink out(put);
  writer.Put(out);
  if (!out.Flush()) {
    Fail(error, "Ошибка формирования файла книги Excel");
    return false;
  }
  return true;
}

bool BuildWorkbookStream(const Workbook& book, std::vector<uint8_t>& stream, std::string* error) {
  stream.clear();
  std::size_t size = 0;
  // The size is known before the first piece: the stream grows once.
  const StreamPiece put = [&](const uint8_t* data, std::size_t n) {
    if (stream.empty()) stream.reserve(size);
    stream.insert(stream.end(), data, data + n);
    return true;
  };
  return WriteWorkbookStream(book, put, &size, error);
}

}  // namespace vestra::xls
