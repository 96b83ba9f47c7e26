// The request header the main program builds, and its passport texts.
#include "handoverfixture.h"

using namespace vestra;

class HandoverRequest : public HandoverTest {};

// The header is checked byte by byte: byte 0 is 3, byte 2 the kind, and bytes 4 to 7 hold print,
// hidden, preview and export. Each mode sets exactly one of bytes 4, 6 or 7, and byte 5 follows
// the hidden argument alone.
TEST_F(HandoverRequest, ModeSetsExactlyOneFlagAndHiddenFollowsTheArgument) {
  struct Case { TReportKind kind; TPrintMode mode; bool hidden; uint8_t bytes4to7[4]; } cases[] = {
      {TReportKind::rk_CALC, TPrintMode::pm_PRINT, false, {1, 0, 0, 0}},
      {TReportKind::rk_CALC, TPrintMode::pm_PREVIEW, false, {0, 0, 1, 0}},
      {TReportKind::rk_GRAD, TPrintMode::pm_EXPORT, false, {0, 0, 0, 1}},
      {TReportKind::rk_CALC_PASPORT, TPrintMode::pm_PRINT, true, {1, 1, 0, 0}},
      {TReportKind::rk_ARCHIVE, TPrintMode::pm_PREVIEW, false, {0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    const INFORM_PRINT_REQUEST r = BuildPrintRequest(c.kind, c.mode, c.hidden);
    unsigned char raw[791];
    std::memcpy(raw, &r, sizeof raw);
    EXPECT_EQ(raw[0], 3);
    EXPECT_EQ(raw[2], static_cast<uint8_t>(c.kind));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(raw[4 + i], c.bytes4to7[i]) << int(c.kind) << " byte " << 4 + i;
  }
}

// Export and RTF settings are copied unchanged, while the passport variant depends on
// CurrentMethod. The setting 2 stays 2 for methods 0 and 6 but becomes 8 for method 7 and 11 for
// method 8.
TEST_F(HandoverRequest, SettingsFieldsAndPassportVariant) {
  chrom_.TypePasport = 2;
  chrom_.SaveFormat = 6;
  SetFieldText(chrom_.SaveFileName, W("/home/лаборант/отчет.xls"));
  general_.BegProt = 1;
  general_.EndProt = 0;
  SetFieldText(general_.FileBeg, "/home/title.rtf");
  SetFieldText(general_.FileEnd, "/home/end.rtf");
  struct Case { uint8_t method, type; } cases[] = {{0, 2}, {6, 2}, {7, 8}, {8, 11}};
  for (const auto& c : cases) {
    CurrentMethod = c.method;
    const INFORM_PRINT_REQUEST r = BuildPrintRequest(TReportKind::rk_CALC_PASPORT, TPrintMode::pm_EXPORT, false);
    EXPECT_EQ(+r.bMethod, c.method);
    EXPECT_EQ(+r.bTypePasport, c.type) << int(c.method);
    EXPECT_EQ(+r.bExportFormat, 6);
    EXPECT_EQ(FieldText(r.szExportFile), W("/home/лаборант/отчет.xls"));
    EXPECT_EQ(+r.bTitleRTF, 1);
    EXPECT_EQ(+r.bEndRTF, 0);
    EXPECT_EQ(FieldText(r.szTitleRTF), "/home/title.rtf");
    EXPECT_EQ(FieldText(r.szEndRTF), "/home/end.rtf");
  }
}

// Everything up to and including the first colon is dropped, keeping the space after it. Later
// colons stay, and a text without one is left as it is.
TEST(PassportText, CutAfterTheFirstColon) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"Место отбора: Скважина 5", " Скважина 5"},
      {"Проба: а:б", " а:б"},
      {"Без двоеточия", "Без двоеточия"},
      {":", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    char field[100] = {};
    SetFieldText(field, W(c.in));
    ShortenPasportText(field, sizeof field);
    EXPECT_EQ(FieldText(field), W(c.out)) << c.in;
  }
}

// A report stream that holds less than its layout (no such result yet) is
// sent with zeros in place of what it lacks, never with stale bytes.
TEST_F(HandoverRequest, MissingPartsOfAStreamAreZeros) {
  CalcReportStream.Clear();
  MemoryStream out;
  ASSERT_TRUE(AppendReportPayload(TReportKind::rk_CALC, 0, out));
  ASSERT_EQ(out.Size(), 5684u + 1832u);
  EXPECT_TRUE(std::all_of(out.Memory(), out.Memory() + out.Size(), [](uint8_t b) { return b == 0; }));

  // Going by the expected size, this layout is a 3552-byte head and four lines of 193 bytes.
  // Keeping 10 bytes of the second line means 203 bytes after the head are copied and the rest is
  // zero.
  Bytes partial = ControlStreamBytes(3552, 1586, 193, 4);
  partial.resize(3552 + 193 + 10);  // the second line is cut short
  LoadStream(GradReportStream, partial);
  out.Clear();
  ASSERT_TRUE(AppendReportPayload(TReportKind::rk_GRAD, 0, out));
  ASSERT_EQ(out.Size(), 3552u + 4 * 193);
  EXPECT_EQ(Bytes(out.Memory() + 3552, out.Memory() + 3552 + 203), Slice(partial, 3552, 203));
  EXPECT_TRUE(std::all_of(out.Memory() + 3552 + 203, out.Memory() + out.Size(), [](uint8_t b) { return b == 0; }));

  out.Clear();
  // Kind 8 has no payload, so the call fails and appends nothing.
  EXPECT_FALSE(AppendReportPayload(static_cast<TReportKind>(8), 0, out));
  EXPECT_EQ(out.Size(), 0u);
}
