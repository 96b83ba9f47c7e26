// The printer record: the one printer order of both programs and the fields
// taken from the current printer's defaults.
#include "handoverfixture.h"

using namespace vestra;

// The expected order is plain character order, so "Lab" sorts before "Lab/draft" and upper-case
// names compare by byte. The default flag travels with its printer through the sort, and
// CurrentPrinterIndex gives that printer's position in the ordered list.
TEST(PrinterList, OrderedByNameWithTheDefaultsIndex) {
  std::vector<SystemPrinter> list(4);
  const char* names[] = {"Office", "Lab", "Archive", "Lab/draft"};
  for (int i = 0; i < 4; ++i) list[i].name = names[i];
  list[1].isDefault = true;
  OrderPrinters(list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "Archive");
  EXPECT_EQ(list[1].name, "Lab");
  EXPECT_EQ(list[2].name, "Lab/draft");
  EXPECT_EQ(list[3].name, "Office");
  EXPECT_EQ(CurrentPrinterIndex(list), 1);
  list[1].isDefault = false;
  // A non-empty list with no default printer gives kPrinterIndexDefault; an empty list gives
  // kPrinterIndexNone, so the two cases stay apart.
  EXPECT_EQ(CurrentPrinterIndex(list), kPrinterIndexDefault);
  EXPECT_EQ(CurrentPrinterIndex({}), kPrinterIndexNone);

  // A plain TEST has no fixture TearDown, so the source is reset right after use to keep it from
  // reaching later tests. TwoPrinters lists Office first, and SystemPrinters must hand back Lab
  // first.
  SetSystemPrinterSource(&TwoPrinters);
  const auto ordered = SystemPrinters();
  SetSystemPrinterSource(nullptr);
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0].name, "Lab");
}

// Widths and lengths are in tenths of a millimetre: 210 mm gives 2100, and 8.5 in gives 215.9 mm,
// so 2159. A custom size that matches A4 gets A4's code 9, while other sizes get 256. An empty
// name, an unknown name without a size, a zero side and a side of 99999 mm are all refused.
TEST(PrinterList, PaperCodesOfMediaNames) {
  struct Case { const char* media; bool ok; int16_t code, width, length; } cases[] = {
      {"iso_a4_210x297mm", true, 9, 2100, 2970},
      {"A4", true, 9, 2100, 2970},
      {"iso_a3_297x420mm", true, 8, 2970, 4200},
      {"iso_a5_148x210mm", true, 11, 1480, 2100},
      {"na_letter_8.5x11in", true, 1, 2159, 2794},
      {"Legal", true, 5, 2159, 3556},
      {"om_custom_100x150mm", true, 256, 1000, 1500},
      {"na_index-4x6_4x6in", true, 256, 1016, 1524},
      {"custom_210x297mm", true, 9, 2100, 2970},  // an A4 by its size
      {"", false, 0, 0, 0},
      {"Tabloid", false, 0, 0, 0},
      {"x_0x10mm", false, 0, 0, 0},
      {"x_99999x10mm", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    PaperSize p;
    EXPECT_EQ(PaperFromMedia(c.media, p), c.ok) << c.media;
    if (!c.ok) continue;
    // The unary plus passes a promoted copy, so gtest prints numbers and never binds a reference
    // to the record's own field.
    EXPECT_EQ(+p.code, c.code) << c.media;
    EXPECT_EQ(+p.width, c.width) << c.media;
    EXPECT_EQ(+p.length, c.length) << c.media;
  }
}

// With no printers the index is -2. Of bytes 4 to 35 only offset 5 is non-zero; it holds the 1
// that bSimplePrint takes from the second argument.
TEST(PrinterRecord, CurrentPrinterNoDefaultAndNoPrinter) {
  INFORM_PRINTER_DATA r = BuildPrinterRecord({}, 1);
  unsigned char bytes[36];
  std::memcpy(bytes, &r, 36);
  EXPECT_EQ(+r.iPrinterIndex, -2);
  EXPECT_EQ(+r.bSimplePrint, 1);
  for (int i = 4; i < 36; ++i) EXPECT_EQ(bytes[i], i == 5 ? 1 : 0) << i;

  std::vector<SystemPrinter> list = TwoPrinters();
  OrderPrinters(list);  // Lab, Office (default)
  // Office is the default and sorts second, so its index is 1. Its orientation 4 gives landscape,
  // the A4 media gives kDmPaperA4, two-sided-long-edge gives kDmDuplexVertical, and the copies
  // stay 2. All four fields are flagged.
  r = BuildPrinterRecord(list, 0);
  EXPECT_EQ(+r.iPrinterIndex, 1);
  EXPECT_EQ(+r.bLandscape, 1);
  EXPECT_EQ(+r.dmOrientation, kDmOrientLandscape);
  EXPECT_EQ(+r.dmPaperSize, kDmPaperA4);
  EXPECT_EQ(+r.dmCopies, 2);
  EXPECT_EQ(+r.dmDuplex, kDmDuplexVertical);
  EXPECT_EQ(+r.dwFields, kDmOrientation | kDmPaperSize | kDmCopies | kDmDuplex);

  list[1].isDefault = false;
  // Once no printer is the default, the index is -1 and no field is flagged.
  r = BuildPrinterRecord(list, 0);
  EXPECT_EQ(+r.iPrinterIndex, -1);
  EXPECT_EQ(+r.dwFields, 0u);

  list[0].isDefault = true;  // Lab: portrait A3, one-sided, copies unknown
  list[0].copies = 0;
  list[0].media = "om_custom_100x150mm";
  // Lab's orientation 3 gives portrait, copies of 0 become 1, and the custom media gives user
  // paper with its size in tenths of a millimetre. Only the width and length bits are checked
  // within dwFields.
  r = BuildPrinterRecord(list, 0);
  EXPECT_EQ(+r.iPrinterIndex, 0);
  EXPECT_EQ(+r.bLandscape, 0);
  EXPECT_EQ(+r.dmPaperSize, kDmPaperUser);
  EXPECT_EQ(+r.dmPaperWidth, 1000);
  EXPECT_EQ(+r.dmPaperLength, 1500);
  EXPECT_EQ(+r.dmCopies, 1);
  EXPECT_EQ(+r.dmDuplex, kDmDuplexSimplex);
  EXPECT_EQ(+r.dwFields & (kDmPaperWidth | kDmPaperLength), kDmPaperWidth | kDmPaperLength);
}

// The operator's set-up names its printer by the one order, with the chosen
// job settings; a chosen printer that is gone gives the current printer's
// record again.
TEST(PrinterRecord, ChosenPrinterWithItsJobSettings) {
  std::vector<SystemPrinter> list = TwoPrinters();
  OrderPrinters(list);  // Lab, Office (default)
  struct Row {
    PrinterChoice choice;
    int32_t index;
    uint8_t landscape;
    int16_t paper, width, length, copies, duplex;
    uint32_t fields;
  } rows[] = {
      {{"Lab", {kDmPaperA5, 1480, 2100}, true, 3, kDmDuplexHorizontal}, 0, 1, kDmPaperA5, 1480, 2100, 3,
       kDmDuplexHorizontal, kDmOrientation | kDmPaperSize | kDmCopies | kDmDuplex},
      {{"Office", {kDmPaperUser, 1000, 1500}, false, 1, kDmDuplexSimplex}, 1, 0, kDmPaperUser, 1000, 1500, 1,
       kDmDuplexSimplex, kDmOrientation | kDmPaperSize | kDmPaperLength | kDmPaperWidth | kDmCopies | kDmDuplex},
      {{"Lab", {}, false, 0, 7}, 0, 0, 0, 0, 0, 1, kDmDuplexSimplex, kDmOrientation | kDmCopies | kDmDuplex},
      // Gone since the set-up: the default printer's own record.
      {{"Gone", {kDmPaperA3, 2970, 4200}, false, 5, kDmDuplexSimplex}, 1, 1, kDmPaperA4, 2100, 2970, 2,
       kDmDuplexVertical, kDmOrientation | kDmPaperSize | kDmCopies | kDmDuplex},
  };
  // The third row shows that an empty paper leaves size 0 without its flag and that duplex 7
  // becomes simplex. The second row shows that user paper adds both length and width flags.
  for (const Row& w : rows) {
    const INFORM_PRINTER_DATA r = BuildPrinterRecord(list, 1, &w.choice);
    EXPECT_EQ(+r.iPrinterIndex, w.index) << w.choice.name;
    EXPECT_EQ(+r.bSimplePrint, 1);
    EXPECT_EQ(+r.bLandscape, w.landscape) << w.choice.name;
    EXPECT_EQ(+r.dmOrientation, w.landscape ? kDmOrientLandscape : kDmOrientPortrait);
    EXPECT_EQ(+r.dmPaperSize, w.paper) << w.choice.name;
    EXPECT_EQ(+r.dmPaperWidth, w.width) << w.choice.name;
    EXPECT_EQ(+r.dmPaperLength, w.length) << w.choice.name;
    EXPECT_EQ(+r.dmCopies, w.copies) << w.choice.name;
    EXPECT_EQ(+r.dmDuplex, w.duplex) << w.choice.name;
    EXPECT_EQ(+r.dwFields, w.fields) << w.choice.name;
  }
}
