// Record numbers and little-endian helpers of the BIFF8 stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vestra::xls::biff {

// Identifiers that open each record header (two bytes of identifier, then two bytes of data
// length); the reader switches on them and skips the ones it does not handle.
enum Rec : uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kExternSheet = 0x0017,
  kName = 0x0018,
  kHorizontalPageBreaks = 0x001B,
  kLeftMargin = 0x0026,
  kRightMargin = 0x0027,
  kTopMargin = 0x0028,
  kBottomMargin = 0x0029,
  kFont = 0x0031,
  kContinue = 0x003C,
  kWindow1 = 0x003D,
  kCodePage = 0x0042,
  kDefColWidth = 0x0055,
  kColInfo = 0x007D,
  kWsBool = 0x0081,
  kBoundSheet = 0x0085,
  kSetup = 0x00A1,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kXf = 0x00E0,
  kMergedCells = 0x00E5,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kExtSst = 0x00FF,
  kDimensions = 0x0200,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRow = 0x0208,
  kDateMode = 0x0022,
  kDefaultRowHeight = 0x0225,
  kWindow2 = 0x023E,
  kRk = 0x027E,
  kStyle = 0x0293,
  kPalette = 0x0092,
  kSupBook = 0x01AE,
  kFormat = 0x041E,
  kBof = 0x0809,
};

// Data longer than this is carried on in CONTINUE records; the reader gathers those after SST and
// STRING records.
constexpr std::size_t kMaxRecordData = 8224;  // data bytes of one record
// The BOF record's version and kind fields: the reader refuses a globals BOF with other values,
// and it skips any sheet whose BOF is not of the worksheet kind.
constexpr uint16_t kBiff8Version = 0x0600;
constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofWorksheet = 0x0010;
constexpr int kFirstCellXf = 15;      // XFs 0..14 are styles
// Format identifiers below this are built in, and the reader maps the ones it knows by table;
// user-defined FORMAT records start here.
constexpr int kFirstCustomFormat = 164;
constexpr uint8_t kBuiltInPrintTitles = 0x07;  // the built-in name "Print_Titles"
constexpr uint16_t kNameBuiltIn = 0x0020;      // NAME option: a built-in name
constexpr uint8_t kPtgArea3d = 0x3B;           // tArea3d, reference class

// The colours of palette indices 8 to 63 (0xRRGGBB) when a workbook has no
// PALETTE record of its own.
constexpr int kFirstPaletteIndex = 8;
constexpr int kPaletteSize = 56;
// The reader starts its palette from this table and overwrites it entry by entry from a PALETTE
// record.
constexpr uint32_t kDefaultPalette[kPaletteSize] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Little-endian whatever the host: the bytes 0x34, 0x12 read as 0x1234. The caller must ensure
// that two (or four, or eight) bytes are readable.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline double GetDouble(const uint8_t* p) {
  uint64_t bits = 0;
  // Built from the last byte down, so the 64 bits are assembled little-endian before they are
  // reinterpreted as an IEEE double.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Appends little-endian values to a byte buffer.
class Bytes {
 public:
  std::vector<uint8_t> data;
  void U8(unsigned v) { data.push_back(static_cast<uint8_t>(v)); }
  void U16(unsigned v) { U8(v & 0xFF); U8((v >> 8) & 0xFF); }
  // Low half first, matching Get32: 0x12345678 appends 78 56 34 12.
  void U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
  void Double(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Writes the same byte order that GetDouble reads back.
    for (int i = 0; i < 8; ++i) U8(static_cast<unsigned>((bits >> (8 * i)) & 0xFF));
  }
  // Bytes are copied as they stand, with no reordering.
  void Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
  }
  std::size_t size() const { return data.size(); }
};

}  // namespace vestra::xls::biff
