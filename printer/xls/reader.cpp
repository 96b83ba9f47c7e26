// BIFF8 reader: the "Workbook" stream turned back into the workbook model.
// Every length, index and offset is checked against the data before use; a
// stream that breaks a rule is refused as damaged.
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "printer/xls/biff.h"
#include "printer/xls/unicode.h"
#include "printer/xls/xlsfile.h"

namespace vestra::xls {

namespace {

using biff::Get16;
using biff::Get32;
using biff::GetDouble;

// Thrown for any length, index or structure that the stream does not bear out; ParseWorkbookStream
// turns it into one message.
struct Damaged : std::runtime_error {
  Damaged() : std::runtime_error("damaged") {}
};

// A workbook beyond what the reader takes; `what()` is the operator's message.
struct TooLarge : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One record as read from the stream; data points into the stream's bytes and is valid only while
// they are.
struct Record {
  uint16_t id = 0;
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;  // of the record header in the stream
  // Each field read is guarded by Need first, so a short record throws instead of reading past its
  // data.
  void Need(std::size_t n) const {
    if (size < n) throw Damaged();
  }
};

class RecordStream {
 public:
  RecordStream(const uint8_t* data, std::size_t size, std::size_t pos = 0)
      : data_(data), size_(size), pos_(pos) {
    if (pos_ > size_) throw Damaged();
  }
  // Each record is a 4-byte header (identifier and data length) followed by that many data bytes.
  // A header whose data runs past the end is damage, while fewer than 4 bytes left simply ends the
  // stream.
  bool Next(Record& r) {
    if (pos_ + 4 > size_) return false;
    r.offset = pos_;
    r.id = Get16(data_ + pos_);
    r.size = Get16(data_ + pos_ + 2);
    if (pos_ + 4 + r.size > size_) throw Damaged();
    r.data = data_ + pos_ + 4;
    pos_ += 4 + r.size;
    return true;
  }
  // The record that Next would return, without taking it.
  std::size_t Position() const { return pos_; }
  // Lets a caller check for a following CONTINUE or STRING record before taking it.
  bool PeekId(uint16_t& id) const {
    if (pos_ + 4 > size_) return false;
    id = Get16(data_ + pos_);
    return true;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_;
};

// Reads across a record and the CONTINUE records after it. Characters of a
// string that run into the next record start there with a fresh flag byte.
class Segments {
 public:
  // Segments are added in stream order: the first record, then each CONTINUE record after it.
  void Add(const uint8_t* p, std::size_t n) { segs_.push_back({p, n}); }
  bool AtSegmentEnd() const { return seg_ >= segs_.size() || pos_ >= segs_[seg_].second; }
  bool NextSegment() {
    if (seg_ + 1 >= segs_.size()) return false;
    ++seg_;
    pos_ = 0;
    return true;
  }
  // Steps over empty segments; running out of segments is damage.
  uint8_t Byte() {
    while (AtSegmentEnd())
      if (!NextSegment()) throw Damaged();
    return segs_[seg_].first[pos_++];
  }
  uint16_t U16() {
    const unsigned lo = Byte();
    return static_cast<uint16_t>(lo | (Byte() << 8));
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  void Skip(std::size_t n) {
    while (n > 0) {
      while (AtSegmentEnd())
        if (!NextSegment()) throw Damaged();
      const std::size_t k = std::min(n, segs_[seg_].second - pos_);
      pos_ += k;
      n -= k;
    }
  }
  // A BIFF8 Unicode string with a 16-bit character count.
  std::u16string String() {
    // Header: character count, then a flag byte (0x01: 16-bit characters; 0x08: a rich-text run
    // count follows; 0x04: a phonetic data size follows).
    const uint16_t count = U16();
    uint8_t flags = Byte();
    const uint16_t runs = (flags & 0x08) ? U16() : 0;
    const uint32_t extra = (flags & 0x04) ? U32() : 0;
    std::u16string s;
    s.reserve(count);
    bool wide = flags & 0x01;
    while (s.size() < count) {
      // At a segment boundary inside the characters, the next CONTINUE record begins with its own
      // flag byte, so the width can change mid-string. For example, 3 of 5 characters can be
      // narrow at the end of one record and the other 2 wide in the next.
      if (AtSegmentEnd()) {
        if (!NextSegment()) throw Damaged();
        wide = Byte() & 0x01;
        continue;
      }
      const auto& [p, n] = segs_[seg_];
      if (wide) {
        // A 16-bit character split across two segments is refused as damage.
        if (pos_ + 2 > n) throw Damaged();
        s += static_cast<char16_t>(Get16(p + pos_));
        pos_ += 2;
      } else {
        s += static_cast<char16_t>(p[pos_++]);
      }
    }
    // Rich-text runs (4 bytes each) and phonetic data are skipped, not kept; they may lie in the
    // next CONTINUE record.
    Skip(4u * runs + extra);
    return s;
  }

 private:
  std::vector<std::pair<const uint8_t*, std::size_t>> segs_;
  std::size_t seg_ = 0, pos_ = 0;
};

// A Unicode string inside one record at `at` (8- or 16-bit count).
std::u16string StringAt(const Record& r, std::size_t at, bool shortCount, std::size_t* end = nullptr) {
  // Reads inside one record only. The count, the flags and each optional field are bounds-checked
  // before use, and end receives the offset past the whole string, including the skipped runs and
  // phonetic bytes.
  r.Need(at + (shortCount ? 2 : 3));
  std::size_t p = at;
  const std::size_t count = shortCount ? r.data[p] : Get16(r.data + p);
  p += shortCount ? 1 : 2;
  const uint8_t flags = r.data[p++];
  std::size_t runs = 0, extra = 0;
  if (flags & 0x08) { r.Need(p + 2); runs = Get16(r.data + p); p += 2; }
  if (flags & 0x04) { r.Need(p + 4); extra = Get32(r.data + p); p += 4; }
  const bool wide = flags & 0x01;
  // Example: 5 wide characters need 10 bytes after the header.
  r.Need(p + count * (wide ? 2 : 1));
  std::u16string s(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) {
    s[i] = wide ? static_cast<char16_t>(Get16(r.data + p + 2 * i)) : static_cast<char16_t>(r.data[p + i]);
  }
  p += count * (wide ? 2 : 1) + 4 * runs + extra;
  if (end) *end = p;
  return s;
}

// RK packs a number into 30 bits. Bit 1 marks a signed integer in the upper 30 bits; otherwise
// those bits are the top 30 bits of a double. Bit 0 divides the result by 100. For rk = 403: 403
// >> 2 = 100, then 100 / 100 = 1.0.
double DecodeRk(uint32_t rk) {
  double v;
  if (rk & 0x02) {
    // The arithmetic shift of the signed value keeps negatives: 0xFFFFFFFE gives -2 >> 2 = -1.
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 0x01) ? v / 100.0 : v;
}

std::string CellLimitMessage() {
  return "Книга Excel слишком велика: больше " + std::to_string(kMaxReadCells) + " ячеек - книга не прочитана";
}

std::string TextLimitMessage() {
  // The byte limit is shown in whole MiB, rounded down.
  return "Книга Excel слишком велика: тексты ячеек больше " + std::to_string(kMaxReadTextBytes / (1024 * 1024)) +
         " МБ - книга не прочитана";
}

// Identifiers that have no FORMAT record of their own; an identifier found neither here nor among
// the workbook's formats falls back to General.
std::string BuiltInFormat(int id) {
  static const std::map<int, std::string> kFormats = {
      {0, "General"},  {1, "0"},          {2, "0.00"},      {3, "#,##0"},       {4, "#,##0.00"},
      {9, "0%"},       {10, "0.00%"},     {11, "0.00E+00"}, {12, "# ?/?"},      {13, "# ?\?/?\?"},
      {14, "m/d/yy"},  {15, "d-mmm-yy"},  {16, "d-mmm"},    {17, "mmm-yy"},     {18, "h:mm AM/PM"},
      {19, "h:mm:ss AM/PM"}, {20, "h:mm"}, {21, "h:mm:ss"}, {22, "m/d/yy h:mm"}, {37, "#,##0 ;(#,##0)"},
      {38, "#,##0 ;[Red](#,##0)"}, {39, "#,##0.00;(#,##0.00)"}, {40, "#,##0.00;[Red](#,##0.00)"},
      {45, "mm:ss"},   {46, "[h]:mm:ss"}, {47, "mm:ss.0"},  {48, "##0.0E+0"},   {49, "@"}};
  const auto it = kFormats.find(id);
  return it == kFormats.end() ? "General" : it->second;
}

struct RawXf {
  int font = 0;
  int format = 0;
  bool style = false;
  // Bits as Read decodes them: 0..2 horizontal, 3 wrap, 4..6 vertical.
  uint8_t align = 0x20;
  uint8_t borders = 0;  // BorderSide bits: sides with any line
  int fillColour = -1;  // palette index of a patterned background; -1: none
};

struct SheetEntry {
  uint32_t offset = 0;
  std::string name;
};

// Read drives the whole parse: the globals first, then the XFs turned into model formats, then a
// counting pass over all sheets, then the sheets themselves, and finally the print titles. The
// members below are filled by ReadGlobals and consumed by the later steps, so the order of calls
// in Read matters.
class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void Read(Workbook& book);

 private:
  const uint8_t* data_;
  std::size_t size_;
  bool date1904_ = false;
  // Stream position just after the globals' EOF; no sheet may begin before it.
  std::size_t globalsEnd_ = 0;
  std::vector<Font> fonts_;
  std::map<int, std::string> formatCodes_;
  std::vector<RawXf> xfs_;
  std::vector<uint32_t> palette_{std::begin(biff::kDefaultPalette), std::end(biff::kDefaultPalette)};
  // The model format number of each XF, in stream order; style XFs map to 0.
  std::vector<int> xfToFormat_;
  std::vector<SheetEntry> sheets_;
  // Worksheet number (in sheets_) of each BOUNDSHEET in order; -1 for a
  // sheet of another kind.
  std::vector<int> boundSheets_;
  // Whether each SUPBOOK stands for this workbook, and each EXTERNSHEET
  // entry's SUPBOOK and first sheet.
  std::vector<bool> ownBooks_;
  std::vector<std::pair<int, int>> externSheets_;
  // Print titles found: BOUNDSHEET number (from 1), first and last row.
  struct Titles {
    int tab = 0, firstRow = 0, lastRow = 0;
  };
  std::vector<Titles> titles_;
  void ReadName(const Record& r);
  std::shared_ptr<StringTable> strings_;  // the workbook's
  // sst_[i] is the number the string table gave the i-th shared string, so LABELSST cells refer to
  // the stored text by that number.
  std::vector<uint32_t> sst_;             // shared string -> text number

  void ReadGlobals();
  void ReadSst(const Record& first, RecordStream& rs);
  // Counts what a sheet's cell records would store (cells, text bytes) and
  // refuses the workbook when the totals pass the reader's limits: a
  // hostile file is refused before any cell takes memory.
  void CountSheet(const SheetEntry& entry, std::size_t& cells, std::size_t& textBytes) const;
  // Returns the stream position after the sheet's EOF.
  std::size_t ReadSheet(const SheetEntry& entry, Workbook& book, Sheet& sheet);
  // An XF index beyond the table falls back to model format 0 instead of counting as damage.
  int ModelFormat(uint16_t xf) const {
    return xf < xfToFormat_.size() ? xfToFormat_[xf] : 0;
  }
  // Model formats that look like no format at all (the defaults).
  std::vector<bool> plainFormat_;
  // A blank cell in this XF has no format of its own: it is no cell.
  bool PlainBlank(uint16_t xf) const {
    const auto f = static_cast<std::size_t>(ModelFormat(xf));
    return f < plainFormat_.size() && plainFormat_[f];
  }
};

// SST data runs on into as many CONTINUE records as follow; all of them are gathered before
// parsing, so strings can cross record boundaries.
void Reader::ReadSst(const Record& first, RecordStream& rs) {
  Segments segs;
  segs.Add(first.data, first.size);
  uint16_t id;
  Record r;
  while (rs.PeekId(id) && id == biff::kContinue) {
    rs.Next(r);
    segs.Add(r.data, r.size);
  }
  segs.U32();  // total references
  const uint32_t unique = segs.U32();
  if (unique > size_) throw Damaged();  // every string takes at least 3 bytes
  // Each unique string becomes a stored text, so the count is held to the cell limit before any
  // memory is reserved.
  if (unique > kMaxReadCells) throw TooLarge(CellLimitMessage());
  sst_.clear();
  sst_.reserve(unique);
  for (uint32_t i = 0; i < unique; ++i) sst_.push_back(strings_->Add(Utf16ToUtf8(segs.String())));
}

void Reader::ReadGlobals() {
  RecordStream rs(data_, size_);
  Record r;
  // The stream must open with a BIFF8 globals BOF; anything else, including an older version, is
  // damage.
  if (!rs.Next(r) || r.id != biff::kBof) throw Damaged();
  r.Need(4);
  if (Get16(r.data) != biff::kBiff8Version || Get16(r.data + 2) != biff::kBofGlobals) throw Damaged();
  while (rs.Next(r)) {
    switch (r.id) {
      case biff::kEof:
        globalsEnd_ = rs.Position();
        return;
      case biff::kDateMode:
        r.Need(2);
        // Date mode 1 selects the 1904 date system; Read shifts such dates after the sheets are
        // read.
        date1904_ = Get16(r.data) == 1;
        break;
      case biff::kFont: {
        r.Need(14);
        Font f;
        f.heightTwips = Get16(r.data);
        f.italic = Get16(r.data + 2) & 0x0002;
        f.colour = Get16(r.data + 4);
        // A weight of 700 or more counts as bold.
        f.bold = Get16(r.data + 6) >= 700;
        f.name = Utf16ToUtf8(StringAt(r, 14, true));
        fonts_.push_back(f);
        break;
      }
      case biff::kFormat:
        r.Need(2);
        // A later FORMAT record with the same identifier replaces the earlier one.
        formatCodes_[Get16(r.data)] = Utf16ToUtf8(StringAt(r, 2, false));
        break;
      case biff::kXf: {
        r.Need(8);
        RawXf x;
        x.font = Get16(r.data);
        x.format = Get16(r.data + 2);
        x.style = Get16(r.data + 4) & 0x0004;
        x.align = r.data[6];
        if (r.size >= 14) {
          const uint32_t lines = Get32(r.data + 10);
          // Each side's line style takes 4 bits, and any non-zero style means that side has a
          // line, whatever its kind.
          x.borders = static_cast<uint8_t>(((lines & 0x000F) ? kBorderLeft : 0) | ((lines & 0x00F0) ? kBorderRight : 0) |
                                           ((lines & 0x0F00) ? kBorderTop : 0) | ((lines & 0xF000) ? kBorderBottom : 0));
        }
        // The fill pattern sits in the top 6 bits of this word. A zero pattern means no
        // background, so the colour is read only when a pattern is set.
        if (r.size >= 20 && (Get32(r.data + 14) >> 26) != 0) x.fillColour = Get16(r.data + 18) & 0x7F;
        xfs_.push_back(x);
        break;
      }
      case biff::kPalette: {
        r.Need(2);
        // Only as many colours as the palette holds are taken, so an oversized count cannot write
        // past it; the record must still hold 4 bytes for each colour taken.
        const std::size_t count = std::min<std::size_t>(Get16(r.data), palette_.size());
        r.Need(2 + 4 * count);
        for (std::size_t k = 0; k < count; ++k) {
          const uint8_t* c = r.data + 2 + 4 * k;
          palette_[k] = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
        }
        break;
      }
      case biff::kBoundSheet: {
        r.Need(8);
        const uint8_t type = r.data[5];
        SheetEntry e;
        e.offset = Get32(r.data);
        e.name = Utf16ToUtf8(StringAt(r, 6, true));
        // Every BOUNDSHEET gets an entry, so print-title sheet numbers (counted over all sheets)
        // still find the right worksheet; sheets of type other than 0 are not read.
        boundSheets_.push_back(type == 0 ? static_cast<int>(sheets_.size()) : -1);
        if (type == 0) sheets_.push_back(e);
        break;
      }
      case biff::kSupBook:
        // Only a 4-byte SUPBOOK carrying this marker counts as the workbook itself; every other
        // SUPBOOK stays false.
        ownBooks_.push_back(r.size == 4 && Get16(r.data + 2) == 0x0401);
        break;
      case biff::kExternSheet: {
        r.Need(2);
        const std::size_t count = Get16(r.data);
        r.Need(2 + 6 * count);
        for (std::size_t k = 0; k < count; ++k)
          externSheets_.emplace_back(Get16(r.data + 2 + 6 * k), Get16(r.data + 4 + 6 * k));
        break;
      }
      case biff::kName:
        ReadName(r);
        break;
      case biff::kSst:
        // ReadSst takes its CONTINUE records with it, so this loop resumes after them.
        ReadSst(r, rs);
        break;
      default:
        break;
    }
  }
  throw Damaged();  // no EOF
}

// Only the built-in name "Print_Titles" is kept: the whole rows of its
// 3-D areas (a formula of rows and columns lists both areas after tMemFunc)
// that lie on the name's own sheet. Any other name is passed over.
void Reader::ReadName(const Record& r) {
  // Shorter records cannot hold the fields read below, so they are passed over rather than
  // refused.
  if (r.size < 16) return;
  const uint16_t options = Get16(r.data);
  const uint8_t nameLength = r.data[3];
  const std::size_t formulaSize = Get16(r.data + 4);
  const int tab = Get16(r.data + 8);
  // Built-in names are one character long; tab 0 marks a global name, which is not taken as print
  // titles here.
  if (!(options & biff::kNameBuiltIn) || nameLength != 1 || tab == 0) return;
  const bool wide = r.data[14] & 0x01;
  // The formula starts after the option byte and the single built-in name character, which is one
  // or two bytes wide.
  const std::size_t formulaAt = 15 + (wide ? 2 : 1);
  if (r.size < formulaAt + formulaSize || r.data[15] != biff::kBuiltInPrintTitles) return;
  const uint8_t* f = r.data + formulaAt;
  std::size_t at = 0;
  // Titles of rows and columns are wrapped in tMemFunc, whose 3-byte header is stepped over; a
  // rows-only title starts at its first area.
  if (formulaSize >= 3 && f[0] == 0x29) at = 3;  // tMemFunc and the size of what it holds
  for (; at + 11 <= formulaSize; at += 11) {
    // Masking off the token class lets the reference, value and array forms of tArea3d all match;
    // any other token ends the scan.
    if ((f[at] & 0x1F) != (biff::kPtgArea3d & 0x1F)) break;
    const std::size_t xti = Get16(f + at + 1);
    // Column fields carry relative flags in their upper byte, so only the low 8 bits are the
    // column.
    const int firstColumn = Get16(f + at + 7) & 0x00FF, lastColumn = Get16(f + at + 9) & 0x00FF;
    // Only areas spanning every column, from 0 to kMaxColumns - 1, are whole rows; column title
    // areas are skipped.
    if (xti >= externSheets_.size() || firstColumn != 0 || lastColumn != kMaxColumns - 1) continue;
    const auto [book, sheet] = externSheets_[xti];
    // The area must point, through an EXTERNSHEET entry of this workbook, at the name's own sheet.
    // tab counts from 1 and the sheet index from 0.
    if (book < 0 || static_cast<std::size_t>(book) >= ownBooks_.size() || !ownBooks_[book] || sheet + 1 != tab) continue;
    titles_.push_back(Titles{tab, Get16(f + at + 3), Get16(f + at + 5)});
  }
}

std::size_t Reader::ReadSheet(const SheetEntry& entry, Workbook& book, Sheet& sheet) {
  RecordStream rs(data_, size_, entry.offset);
  Record r;
  if (!rs.Next(r) || r.id != biff::kBof) throw Damaged();
  r.Need(4);
  // Returning the position after the BOF lets the next sheet begin anywhere after it.
  if (Get16(r.data + 2) != biff::kBofWorksheet) return rs.Position();  // not a worksheet: skipped
  // Creates the cell if needed and sets its format from the XF; only the column is checked, and
  // the row is taken as it stands.
  auto cellAt = [&](const Record& rec) -> Cell& {
    rec.Need(6);
    const int row = Get16(rec.data), col = Get16(rec.data + 2);
    if (col >= kMaxColumns) throw Damaged();
    Cell& c = sheet.At(row, col);
    c.format = ModelFormat(Get16(rec.data + 4));
    return c;
  };
  auto setNumber = [](Cell& c, double v) {
    c.kind = CellKind::Number;
    // Infinities and NaN are stored as 0, so the model holds only finite numbers.
    c.number = std::isfinite(v) ? v : 0.0;
  };
  int nested = 0;
  while (rs.Next(r)) {
    // Records between a nested BOF and its EOF belong to an embedded object and are ignored; the
    // sheet ends at the EOF reached with no nesting open.
    if (r.id == biff::kBof) { ++nested; continue; }  // an embedded chart
    if (r.id == biff::kEof) {
      if (nested == 0) return rs.Position();
      --nested;
      continue;
    }
    if (nested > 0) continue;
    switch (r.id) {
      case biff::kDefColWidth:
        r.Need(2);
        sheet.defaultColumnWidth = Get16(r.data);
        break;
      case biff::kDefaultRowHeight:
        r.Need(4);
        sheet.defaultRowHeight = Get16(r.data + 2);
        break;
      case biff::kColInfo: {
        r.Need(6);
        // Columns past the model's last column are cut. Widths are in 1/256 of a character, so
        // 2560 means 10 characters.
        const int first = Get16(r.data), last = std::min<int>(Get16(r.data + 2), kMaxColumns - 1);
        for (int c = first; c <= last; ++c) sheet.columnWidths[c] = Get16(r.data + 4) / 256.0;
        break;
      }
      case biff::kRow: {
        r.Need(16);
        // Only rows flagged with a custom height store it; the height is in twips, in the low 15
        // bits.
        if (Get16(r.data + 12) & 0x0040) sheet.rowHeights[Get16(r.data)] = Get16(r.data + 6) & 0x7FFF;
        break;
      }
      case biff::kHorizontalPageBreaks: {
        r.Need(2);
        const std::size_t count = Get16(r.data);
        r.Need(2 + 6 * count);
        for (std::size_t k = 0; k < count; ++k) sheet.pageBreaks.push_back(Get16(r.data + 2 + 6 * k));
        break;
      }
      case biff::kWsBool:  // only its fit-to-pages flag; a short record is passed over
        if (r.size >= 2) sheet.page.fitToPage = (Get16(r.data) & 0x0100) != 0;
        break;
      case biff::kLeftMargin: r.Need(8); sheet.page.leftMargin = GetDouble(r.data); break;
      case biff::kRightMargin: r.Need(8); sheet.page.rightMargin = GetDouble(r.data); break;
      case biff::kTopMargin: r.Need(8); sheet.page.topMargin = GetDouble(r.data); break;
      case biff::kBottomMargin: r.Need(8); sheet.page.bottomMargin = GetDouble(r.data); break;
      case biff::kSetup: {
        r.Need(34);
        const uint16_t flags = Get16(r.data + 10);
        if (!(flags & 0x0004)) {  // paper, scale and orientation are set
          sheet.page.paperSize = Get16(r.data);
          sheet.page.scale = Get16(r.data + 2);
          // The flag set means portrait, so landscape is its inverse.
          sheet.page.landscape = !(flags & 0x0002);
        }
        // Fit counts and header and footer margins are taken even when the paper fields are not
        // valid.
        sheet.page.fitWidth = Get16(r.data + 6);
        sheet.page.fitHeight = Get16(r.data + 8);
        sheet.page.headerMargin = GetDouble(r.data + 16);
        sheet.page.footerMargin = GetDouble(r.data + 24);
        break;
      }
      case biff::kLabelSst: {
        r.Need(10);
        const uint32_t index = Get32(r.data + 6);
        // An index past the shared string table is damage, not an empty cell.
        if (index >= sst_.size()) throw Damaged();
        Cell& c = cellAt(r);
        c.kind = CellKind::Text;
        c.text = sst_[index];
        break;
      }
      case biff::kLabel: {
        // LABEL carries its own string, which is added to the workbook's table like any other
        // text.
        const uint32_t text = strings_->Add(Utf16ToUtf8(StringAt(r, 6, false)));
        Cell& c = cellAt(r);
        c.kind = CellKind::Text;
        c.text = text;
        break;
      }
      case biff::kNumber:
        r.Need(14);
        setNumber(cellAt(r), GetDouble(r.data + 6));
        break;
      case biff::kRk:
        r.Need(10);
        setNumber(cellAt(r), DecodeRk(Get32(r.data + 6)));
        break;
      case biff::kMulRk: {
        r.Need(6);
        const int row = Get16(r.data), first = Get16(r.data + 2);
        // Each entry is 2 bytes of XF and 4 of RK; the 6 bytes left over are the row, the first
        // column and the trailing last column.
        if ((r.size - 6) % 6 != 0) throw Damaged();
        const int count = static_cast<int>((r.size - 6) / 6);
        // The trailing last column must agree with the count: 12 bytes of entries starting at
        // column 3 must end at column 4.
        if (first + count > kMaxColumns || Get16(r.data + r.size - 2) != first + count - 1) throw Damaged();
        for (int k = 0; k < count; ++k) {
          const uint8_t* p = r.data + 4 + 6 * k;
          Cell& c = sheet.At(row, first + k);
          c.format = ModelFormat(Get16(p));
          setNumber(c, DecodeRk(Get32(p + 2)));
        }
        break;
      }
      case biff::kBlank: {
        // A blank cell without a format of its own is no cell.
        r.Need(6);
        const int col = Get16(r.data + 2);
        if (col >= kMaxColumns) throw Damaged();
        // A plainly formatted blank creates no cell, but one that lands on an existing cell still
        // turns it blank.
        if (!PlainBlank(Get16(r.data + 4)) || sheet.Find(Get16(r.data), col) != nullptr)
          cellAt(r).kind = CellKind::Blank;
        break;
      }
      case biff::kMulBlank: {
        r.Need(6);
        const int row = Get16(r.data), first = Get16(r.data + 2);
        if ((r.size - 6) % 2 != 0) throw Damaged();
        const int count = static_cast<int>((r.size - 6) / 2);
        if (first + count > kMaxColumns) throw Damaged();
        for (int k = 0; k < count; ++k) {
          const uint16_t xf = Get16(r.data + 4 + 2 * k);
          // Unlike BLANK, this leaves an existing cell's kind as it is and only gives it the new
          // format.
          if (!PlainBlank(xf) || sheet.Find(row, first + k) != nullptr) sheet.At(row, first + k).format = ModelFormat(xf);
        }
        break;
      }
      case biff::kBoolErr: {
        r.Need(8);
        Cell& c = cellAt(r);
        // Byte 7 at zero marks a boolean, stored as the number 0 or 1; an error value becomes a
        // blank cell.
        if (r.data[7] == 0) setNumber(c, r.data[6]);
        else c.kind = CellKind::Blank;
        break;
      }
      case biff::kFormula: {
        r.Need(20);
        Cell& c = cellAt(r);
        const uint8_t* v = r.data + 6;
        // A result whose last two bytes are 0xFFFF is not a number; byte 0 then tells which kind
        // of result it is.
        if (Get16(v + 6) != 0xFFFF) {
          setNumber(c, GetDouble(v));
        } else if (v[0] == 0) {  // the text follows in a STRING record
          uint16_t id;
          c.kind = CellKind::Text;
          c.text = 0;
          // The STRING record and any CONTINUE records after it are consumed here, so the main
          // loop never sees them.
          if (rs.PeekId(id) && id == biff::kString) {
            Record s;
            rs.Next(s);
            Segments segs;
            segs.Add(s.data, s.size);
            while (rs.PeekId(id) && id == biff::kContinue) {
              Record cont;
              rs.Next(cont);
              segs.Add(cont.data, cont.size);
            }
            c.text = strings_->Add(Utf16ToUtf8(segs.String()));
          }
        } else if (v[0] == 1) {
          setNumber(c, v[2]);
        } else if (v[0] == 3) {
          c.kind = CellKind::Text;
          c.text = 0;
        } else {
          // Error results, and any kind not handled above, become blank cells.
          c.kind = CellKind::Blank;
        }
        break;
      }
      case biff::kMergedCells: {
        r.Need(2);
        const std::size_t count = Get16(r.data);
        r.Need(2 + 8 * count);
        for (std::size_t k = 0; k < count; ++k) {
          const uint8_t* p = r.data + 2 + 8 * k;
          Range m{Get16(p), Get16(p + 2), Get16(p + 4), Get16(p + 6)};
          // Reversed or too-wide areas are damage, so every stored merge is well formed.
          if (m.firstRow > m.lastRow || m.firstColumn > m.lastColumn || m.lastColumn >= kMaxColumns)
            throw Damaged();
          sheet.merges.push_back(m);
        }
        break;
      }
      default:
        break;
    }
  }
  (void)book;
  throw Damaged();  // no EOF
}

void Reader::CountSheet(const SheetEntry& entry, std::size_t& cells, std::size_t& textBytes) const {
  RecordStream rs(data_, size_, entry.offset);
  Record r;
  if (!rs.Next(r) || r.id != biff::kBof) throw Damaged();
  r.Need(4);
  // Sheets that are not worksheets add nothing, mirroring ReadSheet.
  if (Get16(r.data + 2) != biff::kBofWorksheet) return;
  auto add = [&](std::size_t n) {
    cells += n;
    if (cells > kMaxReadCells) throw TooLarge(CellLimitMessage());
  };
  // Nesting is tracked exactly as in ReadSheet, so the records counted are the ones that will be
  // stored.
  int nested = 0;
  while (rs.Next(r)) {
    if (r.id == biff::kBof) { ++nested; continue; }
    if (r.id == biff::kEof) {
      if (nested == 0) return;
      --nested;
      continue;
    }
    if (nested > 0) continue;
    switch (r.id) {
      case biff::kLabelSst: {
        r.Need(10);
        const uint32_t index = Get32(r.data + 6);
        if (index >= sst_.size()) throw Damaged();
        add(1);
        // Shared strings count with their real UTF-8 size, once for each use.
        textBytes += strings_->Get(sst_[index]).size();
        if (textBytes > kMaxReadTextBytes) throw TooLarge(TextLimitMessage());
        break;
      }
      case biff::kLabel:
        add(1);
        // An upper estimate: a 100-byte LABEL record counts as 150 bytes of text.
        textBytes += 3u * r.size / 2;  // UTF-16 or Latin-1 turned into UTF-8
        if (textBytes > kMaxReadTextBytes) throw TooLarge(TextLimitMessage());
        break;
      case biff::kNumber: case biff::kRk: case biff::kBoolErr: case biff::kFormula:
        add(1);
        break;
      case biff::kMulRk:
        // Short records are left for ReadSheet to refuse.
        if (r.size >= 6) add((r.size - 6) / 6);
        break;
      case biff::kBlank:
        r.Need(6);
        if (!PlainBlank(Get16(r.data + 4))) add(1);
        break;
      case biff::kMulBlank: {
        // Only blanks with a format of their own are stored.
        std::size_t formatted = 0;
        // The XF entries run from byte 4 up to the 2-byte last column at the end of the record.
        for (std::size_t at = 4; at + 2 + 2 <= r.size; at += 2) formatted += !PlainBlank(Get16(r.data + at));
        add(formatted);
        break;
      }
      default:
        break;
    }
  }
  throw Damaged();  // no EOF
}

void Reader::Read(Workbook& book) {
  // Shared strings, labels and formula results all go into the workbook's own string table.
  strings_ = book.SharedStrings();
  ReadGlobals();
  book.fonts = fonts_;
  // A workbook with no fonts still gets one default, so font index 0 in a format stays valid.
  if (book.fonts.empty()) book.fonts.emplace_back();
  book.formats.clear();
  xfToFormat_.assign(xfs_.size(), 0);
  for (std::size_t i = 0; i < xfs_.size(); ++i) {
    const RawXf& x = xfs_[i];
    if (x.style) continue;
    CellFormat f;
    // Font index 4 is never stored, so indices above it shift down by one: XF font 5 is fonts_[4].
    // Index 4 itself, and any index past the fonts, fall back to 0.
    const int font = x.font < 4 ? x.font : x.font - 1;
    f.font = (x.font == 4 || font >= static_cast<int>(book.fonts.size())) ? 0 : font;
    // Alignment values beyond what the model knows are held to its last value: horizontal at most
    // 3, vertical at most 2.
    f.horizontal = static_cast<HAlign>(std::min(x.align & 0x07, 3));
    f.wrap = x.align & 0x08;
    f.vertical = static_cast<VAlign>(std::min((x.align >> 4) & 0x07, 2));
    f.borders = x.borders;
    // Palette indices start at 8, so XF colour 8 is the first palette entry; any colour outside
    // the palette leaves the cell unfilled.
    const int colour = x.fillColour - biff::kFirstPaletteIndex;
    if (colour >= 0 && colour < static_cast<int>(palette_.size())) f.fill = palette_[static_cast<std::size_t>(colour)];
    const auto code = formatCodes_.find(x.format);
    f.numberFormat = code != formatCodes_.end() ? code->second : BuiltInFormat(x.format);
    xfToFormat_[i] = static_cast<int>(book.formats.size());
    book.formats.push_back(f);
  }
  // At least one format exists, so model format 0 is always valid.
  if (book.formats.empty()) book.formats.emplace_back();
  plainFormat_.clear();
  // Formats equal to the default mark the XFs whose blank cells are not stored.
  for (const CellFormat& f : book.formats) plainFormat_.push_back(f == CellFormat{});
  book.sheets.clear();
  // Sheets lie one after the other: a sheet that starts inside an earlier
  // one (which would read the same records twice) is refused.
  std::size_t cellCount = 0, textBytes = 0;
  // The counting pass covers every sheet before the first one is built, so a workbook over a limit
  // is refused before any cells are stored.
  for (const SheetEntry& e : sheets_) {
    if (e.offset < globalsEnd_) throw Damaged();
    CountSheet(e, cellCount, textBytes);
  }
  std::size_t end = globalsEnd_;
  for (const SheetEntry& e : sheets_) {
    // Each sheet must begin at or after the end of the one before, so no records are read twice.
    if (e.offset < end) throw Damaged();
    Sheet sheet(e.name, strings_);
    end = ReadSheet(e, book, sheet);
    if (date1904_) {
      for (Row& row : sheet.rows)
        for (Cell& cell : row.cells)
          if (book.IsDateCell(cell)) cell.number += 1462;
    }
    book.sheets.push_back(std::move(sheet));
  }
  for (const Titles& t : titles_) {
    const std::size_t bound = static_cast<std::size_t>(t.tab - 1);
    // A title is dropped when its sheet number is out of range, its sheet is not a worksheet, or
    // its rows are reversed.
    if (bound >= boundSheets_.size() || boundSheets_[bound] < 0 || t.firstRow > t.lastRow) continue;
    PageSetup& page = book.sheets[static_cast<std::size_t>(boundSheets_[bound])].page;
    page.titleFirstRow = t.firstRow;
    page.titleLastRow = t.lastRow;
  }
}

}  // namespace

bool ParseWorkbookStream(const uint8_t* data, std::size_t size, Workbook& book, std::string* error) {
  try {
    // The result is built apart and moved into book only on success, so book is left unchanged by
    // any failure.
    Workbook result;
    Reader reader(data, size);
    reader.Read(result);
    book = std::move(result);
    return true;
  } catch (const Damaged&) {
    if (error) *error = "Файл книги Excel повреждён или имеет неизвестный формат";
  } catch (const TooLarge& e) {
    if (error) *error = e.what();
  } catch (const std::bad_alloc&) {
    if (error) *error = "Недостаточно памяти для чтения книги Excel";
  }
  return false;
}

}  // namespace vestra::xls
