// The BIFF8 stream checked against the record layouts, byte by byte where a
// record is small, and the reader fed with record streams written by hand
// the way other programs write them (RK, MULRK, formulas with cached values,
// LABEL, BOOLERR, shared strings split over CONTINUE with a change of width).
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "fixture.h"
#include "printer/xls/xlsfile.h"

namespace {

using namespace vestra::xls;
using Bytes = std::vector<uint8_t>;

struct Rec {
  uint16_t id;
  std::size_t offset;
  Bytes data;
};

uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }
uint32_t U32(const Bytes& b, std::size_t at) { return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16); }

std::vector<Rec> Walk(const Bytes& s) {
  std::vector<Rec> out;
  std::size_t p = 0;
  while (p + 4 <= s.size()) {
    const uint16_t id = U16(s, p), n = U16(s, p + 2);
    out.push_back({id, p, Bytes(s.begin() + static_cast<long>(p) + 4, s.begin() + static_cast<long>(p + 4 + n))});
    p += 4 + n;
  }
  EXPECT_EQ(p, s.size());
  return out;
}

const Rec* FindAfter(const std::vector<Rec>& recs, uint16_t id, std::size_t from = 0) {
  for (const Rec& r : recs)
    if (r.id == id && r.offset >= from) return &r;
  return nullptr;
}

TEST(XlsLayout, GlobalsAndSheetsFollowTheRecordLayouts) {
  Workbook book;
  const auto f = xlstest::BuildFixture(book);
  Bytes s;
  ASSERT_TRUE(BuildWorkbookStream(book, s));
  const auto recs = Walk(s);
  for (const Rec& r : recs) EXPECT_LE(r.data.size(), 8224u) << std::hex << r.id;

  // BOF of the globals: BIFF8, workbook globals.
  ASSERT_EQ(recs[0].id, 0x0809);
  EXPECT_EQ(U16(recs[0].data, 0), 0x0600);
  EXPECT_EQ(U16(recs[0].data, 2), 0x0005);
  EXPECT_EQ(recs[0].data.size(), 16u);
  const Rec* codepage = FindAfter(recs, 0x0042);
  ASSERT_NE(codepage, nullptr);
  EXPECT_EQ(codepage->data, (Bytes{0xB0, 0x04}));  // 1200: UTF-16
  ASSERT_NE(FindAfter(recs, 0x003D), nullptr);      // WINDOW1
  EXPECT_EQ(FindAfter(recs, 0x003D)->data.size(), 18u);

  // The red font: 10 pt, italic, palette colour 10, bold weight, "Arial".
  std::vector<const Rec*> fonts;
  for (const Rec& r : recs)
    if (r.id == 0x0031) fonts.push_back(&r);
  ASSERT_EQ(fonts.size(), 8u);
  EXPECT_EQ(fonts[7]->data, (Bytes{0xC8, 0x00, 0x03, 0x00, 0x0A, 0x00, 0xBC, 0x02, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x05, 0x00, 'A', 'r', 'i', 'a', 'l'}));
  // Custom number formats from 164 on, as 16-bit-count Unicode strings.
  const Rec* format = FindAfter(recs, 0x041E);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(U16(format->data, 0), 164);
  EXPECT_EQ(U16(format->data, 2), 16);  // "dd.mm.yyyy hh:mm"
  EXPECT_EQ(format->data[4], 0);

  // XFs: 15 style XFs, then one per model format; the red format's XF uses
  // FONT index 8 (model font 7: index 4 does not exist), right/bottom.
  std::vector<const Rec*> xfs;
  for (const Rec& r : recs)
    if (r.id == 0x00E0) xfs.push_back(&r);
  ASSERT_EQ(xfs.size(), 15u + book.formats.size());
  for (int i = 0; i < 15; ++i) EXPECT_EQ(U16(xfs[i]->data, 4) & 0xFFF4, 0xFFF4) << i;
  const Bytes& red = xfs[15 + f.red]->data;
  EXPECT_EQ(U16(red, 0), 8);
  EXPECT_EQ(U16(red, 2), 0);
  EXPECT_EQ(U16(red, 4), 0x0001);
  EXPECT_EQ(red[6], 0x23);  // right, bottom, no wrap
  const Bytes& centre = xfs[15 + f.titleCentre]->data;
  EXPECT_EQ(centre[6], 0x1A);  // centre, centre, wrap
  EXPECT_EQ(U16(xfs[15 + f.date2]->data, 2), 165);
  EXPECT_EQ(FindAfter(recs, 0x0293)->data, (Bytes{0x00, 0x80, 0x00, 0xFF}));  // STYLE "Normal"

  // BOUNDSHEET: each points at the BOF of its worksheet.
  std::vector<const Rec*> bounds;
  for (const Rec& r : recs)
    if (r.id == 0x0085) bounds.push_back(&r);
  ASSERT_EQ(bounds.size(), 3u);
  for (const Rec* b : bounds) {
    const uint32_t at = U32(b->data, 0);
    EXPECT_EQ(U16(s, at), 0x0809);
    EXPECT_EQ(U16(s, at + 6), 0x0010);
  }
  EXPECT_EQ(bounds[1]->data[6], 31);  // character count of the longest name
  EXPECT_EQ(bounds[1]->data[7], 1);   // stored as UTF-16
  EXPECT_EQ(U16(bounds[1]->data, 8), 0x041F);  // "П"

  // SST: totals, CONTINUE records behind it, EXTSST pointing at string starts.
  const Rec* sst = FindAfter(recs, 0x00FC);
  ASSERT_NE(sst, nullptr);
  const uint32_t unique = U32(sst->data, 4);
  EXPECT_GE(U32(sst->data, 0), unique);
  int continues = 0;
  std::size_t i = static_cast<std::size_t>(sst - recs.data()) + 1;
  for (; recs[i].id == 0x003C; ++i) ++continues;
  EXPECT_GE(continues, 10);
  ASSERT_EQ(recs[i].id, 0x00FF);
  const Bytes& ext = recs[i].data;
  const uint16_t perBucket = U16(ext, 0);
  EXPECT_GE(perBucket, 8);
  EXPECT_EQ(ext.size(), 2 + 8 * ((unique + perBucket - 1) / perBucket));
  EXPECT_EQ(U32(ext, 2), sst->offset + 12);  // first string right after the two counts
  EXPECT_EQ(U16(ext, 6), 12);
  // Each bucket's position holds the character count of a string whose
  // record (SST or CONTINUE) starts `offset` bytes before it.
  for (std::size_t k = 2; k + 8 <= ext.size(); k += 8) {
    const uint32_t pos = U32(ext, k);
    const uint16_t inRecord = U16(ext, k + 4);
    const uint16_t head = U16(s, pos - inRecord);
    EXPECT_TRUE(head == 0x00FC || head == 0x003C) << k;
  }

  // The first sheet: DIMENSIONS, a custom ROW height, COLINFO, MERGEDCELLS.
  const std::size_t sheet0 = U32(bounds[0]->data, 0);
  const Rec* dims = FindAfter(recs, 0x0200, sheet0);
  EXPECT_EQ(dims->data, (Bytes{0, 0, 0, 0, 11, 0, 0, 0, 0, 0, 9, 0, 0, 0}));
  bool sawRow3 = false;
  for (const Rec& r : recs) {
    if (r.id != 0x0208 || r.offset < sheet0 || U16(r.data, 0) != 3) continue;
    sawRow3 = true;
    EXPECT_EQ(r.data, (Bytes{3, 0, 0, 0, 1, 0, 0xFE, 0x01, 0, 0, 0, 0, 0x40, 0x01, 0x0F, 0x00}));
    break;
  }
  EXPECT_TRUE(sawRow3);
  const Rec* col1 = FindAfter(recs, 0x007D, sheet0);
  EXPECT_EQ(col1->data, (Bytes{0, 0, 0, 0, 0x00, 0x05, 0x0F, 0, 0, 0, 0, 0}));  // 5 characters
  const Rec* merged = FindAfter(recs, 0x00E5, sheet0);
  EXPECT_EQ(merged->data, (Bytes{4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 9, 0,
                                 9, 0, 9, 0, 1, 0, 3, 0, 10, 0, 11, 0, 0, 0, 0, 0}));
  // The third sheet: landscape A3 at 80 %, its margins.
  const std::size_t sheet2 = U32(bounds[2]->data, 0);
  const Rec* setup = FindAfter(recs, 0x00A1, sheet2);
  ASSERT_EQ(setup->data.size(), 34u);
  EXPECT_EQ(U16(setup->data, 0), 8);
  EXPECT_EQ(U16(setup->data, 2), 80);
  EXPECT_EQ(U16(setup->data, 10) & 0x0006, 0);  // landscape, settings valid
  double left;
  std::memcpy(&left, FindAfter(recs, 0x0026, sheet2)->data.data(), 8);
  EXPECT_EQ(left, 0.5);
  EXPECT_EQ(U16(FindAfter(recs, 0x0055, sheet2)->data, 0), 10);
  EXPECT_EQ(U16(FindAfter(recs, 0x0225, sheet2)->data, 2), 300);
  EXPECT_EQ(recs.back().id, 0x000A);
}

// ---- a stream written by hand ------------------------------------------------

class Stream {
 public:
  Bytes s;
  void Rec(uint16_t id, const Bytes& data) {
    Put16(id);
    Put16(static_cast<uint16_t>(data.size()));
    s.insert(s.end(), data.begin(), data.end());
  }
  void Put16(uint16_t v) {
    s.push_back(static_cast<uint8_t>(v & 0xFF));
    s.push_back(static_cast<uint8_t>(v >> 8));
  }
};

Bytes Le16(uint16_t v) { return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}; }
Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
Bytes LeDouble(double d) {
  Bytes b(8);
  std::memcpy(b.data(), &d, 8);
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Cell(uint16_t row, uint16_t col, uint16_t xf) { return Cat({Le16(row), Le16(col), Le16(xf)}); }

Bytes HandWrittenStream() {
  Stream g;
  const Bytes bofGlobals = Cat({Le16(0x0600), Le16(0x0005), Le16(0), Le16(0), Le32(0), Le32(0)});
  g.Rec(0x0809, bofGlobals);
  // Two fonts; the second bold italic 12 pt red.
  g.Rec(0x0031, Cat({Le16(200), Le16(0), Le16(0x7FFF), Le16(400), Le16(0), {0, 0, 0, 0, 5, 0}, {'A', 'r', 'i', 'a', 'l'}}));
  g.Rec(0x0031, Cat({Le16(240), Le16(2), Le16(10), Le16(700), Le16(0), {0, 0, 0, 0, 5, 0}, {'A', 'r', 'i', 'a', 'l'}}));
  // XF 0 a style, XF 1 a cell XF with font 1, built-in format 14, centred and wrapped.
  g.Rec(0x00E0, Cat({Le16(0), Le16(0), Le16(0xFFF5), {0x20, 0, 0, 0}, Le32(0), Le32(0), Le16(0x20C0)}));
  g.Rec(0x00E0, Cat({Le16(1), Le16(14), Le16(0x0001), {0x1A, 0, 0, 0xF8}, Le32(0), Le32(0), Le16(0x20C0)}));
  const std::size_t boundAt = g.s.size() + 4;
  g.Rec(0x0085, Cat({Le32(0), Le16(0), {4, 0}, {'D', 'a', 't', 'a'}}));
  // SST of two strings: "Hello Мир" starts 8-bit in the SST record and goes
  // on as UTF-16 in a CONTINUE record; "ok" follows there.
  g.Rec(0x00FC, Cat({Le32(3), Le32(2), Le16(9), {0}, {'H', 'e', 'l', 'l', 'o', ' '}}));
  g.Rec(0x003C, Cat({{1}, Le16(0x041C), Le16(0x0438), Le16(0x0440), Le16(2), {0}, {'o', 'k'}}));
  g.Rec(0x000A, {});
  const uint32_t sheetAt = static_cast<uint32_t>(g.s.size());
  for (int k = 0; k < 4; ++k) g.s[boundAt + k] = static_cast<uint8_t>(sheetAt >> (8 * k));

  g.Rec(0x0809, Cat({Le16(0x0600), Le16(0x0010), Le16(0), Le16(0), Le32(0), Le32(0)}));
  g.Rec(0x00FD, Cat({Cell(0, 0, 1), Le32(0)}));                        // LABELSST
  g.Rec(0x00FD, Cat({Cell(0, 1, 0), Le32(1)}));
  g.Rec(0x027E, Cat({Cell(1, 0, 0), Le32((42u << 2) | 2)}));           // RK integer 42
  g.Rec(0x027E, Cat({Cell(1, 1, 0), Le32((static_cast<uint32_t>(-1234) << 2) | 3)}));  // -12.34
  uint64_t bits;
  const double half = 2.5;
  std::memcpy(&bits, &half, 8);
  g.Rec(0x027E, Cat({Cell(1, 2, 0), Le32(static_cast<uint32_t>(bits >> 32))}));       // RK double 2.5
  // MULRK: row 2, columns 1..3 = 1, 2, 3 (the first in XF 1).
  g.Rec(0x00BD, Cat({Le16(2), Le16(1), Le16(1), Le32((1u << 2) | 2), Le16(0), Le32((2u << 2) | 2), Le16(0),
                     Le32((3u << 2) | 2), Le16(3)}));
  // FORMULA with a cached number, one with a cached text (STRING), one with a Boolean.
  const Bytes formulaTail = Cat({Le16(0), Le32(0), Le16(0)});
  g.Rec(0x0006, Cat({Cell(3, 0, 0), LeDouble(6.25), formulaTail}));
  g.Rec(0x0006, Cat({Cell(3, 1, 0), {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, formulaTail}));
  g.Rec(0x0207, Cat({Le16(3), {0}, {'a', 'b', 'c'}}));
  g.Rec(0x0006, Cat({Cell(3, 2, 0), {1, 0, 1, 0, 0, 0, 0xFF, 0xFF}, formulaTail}));
  g.Rec(0x0204, Cat({Cell(4, 0, 0), Le16(2), {1}, Le16(0x042F), Le16(0x0431)}));  // LABEL "Яб"
  g.Rec(0x0205, Cat({Cell(4, 1, 0), {1, 0}}));                                     // BOOLERR true
  g.Rec(0x0205, Cat({Cell(4, 2, 0), {7, 1}}));                                     // an error value
  g.Rec(0x00BE, Cat({Le16(5), Le16(0), Le16(1), Le16(1), Le16(1)}));               // MULBLANK
  g.Rec(0x00E5, Cat({Le16(1), Le16(2), Le16(2), Le16(1), Le16(3)}));               // C3:D3 ... B3:D3
  g.Rec(0x000A, {});
  return g.s;
}

// WSBOOL and SETUP of a sheet as the model's page set-up asks: the stored
// defaults (scaled 100 %, upright A4) and a sheet fitted to one page across
// and as many down as needed, turned. Both read back as written.
TEST(XlsLayout, PageSetupRecordsAsTheLayoutGivesThem) {
  const Bytes half{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F};  // 0.5 inch
  auto setup = [&](std::initializer_list<uint8_t> head) {
    Bytes b(head);
    b.insert(b.end(), half.begin(), half.end());  // header margin
    b.insert(b.end(), half.begin(), half.end());  // footer margin
    b.insert(b.end(), {0x01, 0x00});              // one copy
    return b;
  };
  PageSetup fitted;
  fitted.landscape = true;
  fitted.fitToPage = true;
  fitted.fitWidth = 1;
  fitted.fitHeight = 0;
  const struct {
    const char* name;
    PageSetup page;
    Bytes wsbool, setup;
  } cases[] = {
      // paper 9 (A4), scale 100, first page 1, 1 x 1 pages, portrait, 600 x 600 dpi
      {"defaults", PageSetup{}, {0xC1, 0x04},
       setup({0x09, 0x00, 0x64, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x58, 0x02, 0x58, 0x02})},
      // fit to pages (WSBOOL bit 8); 1 page across, 0 = as many down as needed; landscape
      {"fitted", fitted, {0xC1, 0x05},
       setup({0x09, 0x00, 0x64, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x58, 0x02, 0x58, 0x02})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook book;
    book.sheets[0].SetText(0, 0, "x");
    book.sheets[0].page = c.page;
    Bytes s;
    ASSERT_TRUE(BuildWorkbookStream(book, s));
    const auto recs = Walk(s);
    const Rec* sheetBof = FindAfter(recs, 0x0809, 1);
    ASSERT_NE(sheetBof, nullptr);
    const Rec* wsbool = FindAfter(recs, 0x0081, sheetBof->offset);
    const Rec* setupRec = FindAfter(recs, 0x00A1, sheetBof->offset);
    ASSERT_NE(wsbool, nullptr);
    ASSERT_NE(setupRec, nullptr);
    EXPECT_EQ(wsbool->data, c.wsbool);
    EXPECT_EQ(setupRec->data, c.setup);
    // WSBOOL comes before the margins and SETUP, SETUP before DEFCOLWIDTH.
    const Rec* left = FindAfter(recs, 0x0026, sheetBof->offset);
    const Rec* defcol = FindAfter(recs, 0x0055, sheetBof->offset);
    ASSERT_TRUE(left && defcol);
    EXPECT_LT(wsbool->offset, left->offset);
    EXPECT_LT(left->offset, setupRec->offset);
    EXPECT_LT(setupRec->offset, defcol->offset);
    Workbook back;
    ASSERT_TRUE(ParseWorkbookStream(s.data(), s.size(), back));
    EXPECT_EQ(back.sheets[0].page, c.page);
  }
}

TEST(XlsLayout, ReaderTakesWhatOtherWritersWrite) {
  const Bytes s = HandWrittenStream();
  Workbook book;
  std::string error;
  ASSERT_TRUE(ParseWorkbookStream(s.data(), s.size(), book, &error)) << error;
  ASSERT_EQ(book.sheets.size(), 1u);
  const Sheet& sh = book.sheets[0];
  EXPECT_EQ(sh.name, "Data");
  EXPECT_EQ(sh.Text(*sh.Find(0, 0)), "Hello Мир");
  EXPECT_EQ(sh.Text(*sh.Find(0, 1)), "ok");
  const struct {
    int row, col;
    double value;
  } numbers[] = {{1, 0, 42}, {1, 1, -12.34}, {1, 2, 2.5}, {2, 1, 1}, {2, 2, 2}, {2, 3, 3},
                 {3, 0, 6.25}, {3, 2, 1}, {4, 1, 1}};
  for (const auto& n : numbers) {
    const vestra::xls::Cell* c = sh.Find(n.row, n.col);
    ASSERT_NE(c, nullptr) << n.row << "," << n.col;
    EXPECT_EQ(c->kind, CellKind::Number) << n.row << "," << n.col;
    EXPECT_DOUBLE_EQ(c->number, n.value) << n.row << "," << n.col;
  }
  EXPECT_EQ(sh.Text(*sh.Find(3, 1)), "abc");
  EXPECT_EQ(sh.Text(*sh.Find(4, 0)), "Яб");
  EXPECT_EQ(sh.Find(4, 2)->kind, CellKind::Blank);
  ASSERT_NE(sh.Find(5, 1), nullptr);
  EXPECT_EQ(sh.Find(5, 1)->kind, CellKind::Blank);
  EXPECT_EQ(sh.merges, (std::vector<Range>{{2, 2, 1, 3}}));
  // XF 1: font 1 (bold italic red 12 pt), date format 14, centred, wrapped.
  const vestra::xls::Cell& styled = *sh.Find(0, 0);
  EXPECT_EQ(book.FontOf(styled), (Font{"Arial", 240, true, true, kColourRed}));
  EXPECT_EQ(book.FormatOf(styled).horizontal, HAlign::Centre);
  EXPECT_EQ(book.FormatOf(styled).vertical, VAlign::Centre);
  EXPECT_TRUE(book.FormatOf(styled).wrap);
  EXPECT_EQ(book.FormatOf(styled).numberFormat, "m/d/yy");
  EXPECT_EQ(book.FormatOf(*sh.Find(2, 1)).numberFormat, "m/d/yy");
  EXPECT_FALSE(book.IsDateCell(*sh.Find(0, 0)));  // a text stays a text
  EXPECT_TRUE(book.IsDateCell(*sh.Find(2, 1)));
}

TEST(XlsLayout, ReaderRefusesBrokenRules) {
  const Bytes good = HandWrittenStream();
  Workbook book;
  ASSERT_TRUE(ParseWorkbookStream(good.data(), good.size(), book));
  struct Case {
    const char* what;
    Bytes stream;
  };
  auto patched = [&](std::size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    std::size_t i = at;
    for (uint8_t v : bytes) b.at(i++) = v;
    return b;
  };
  auto find = [&](uint16_t id, int nth = 0) {
    for (std::size_t p = 0; p + 4 <= good.size(); p += 4 + U16(good, p + 2))
      if (U16(good, p) == id && nth-- == 0) return p;
    return std::size_t{0};
  };
  const std::size_t labelsst = find(0x00FD);
  const std::size_t bound = find(0x0085);
  const std::size_t sst = find(0x00FC);
  const std::size_t mulrk = find(0x00BD);
  const Case cases[] = {
      {"shared string index past the table", patched(labelsst + 10, {9, 0, 0, 0})},
      {"sheet offset past the stream", patched(bound + 4, {0xFF, 0xFF, 0, 0})},
      {"sheet offset inside the globals", patched(bound + 4, {0, 0, 0, 0})},
      {"more shared strings than the records hold", patched(sst + 8, {5, 0, 0, 0})},
      {"BIFF5 version", patched(4, {0x00, 0x05})},
      {"MULRK whose last column disagrees", patched(mulrk + 4 + 2 + 2 + 18, {9, 0})},
      {"column 256", patched(labelsst + 6, {0, 1})},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseWorkbookStream(c.stream.data(), c.stream.size(), book, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
