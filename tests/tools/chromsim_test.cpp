// The fixture builder: description parsing, the bytes it writes (checked at
// hand-computed offsets), the dump and the RTF plain text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/packed.h"
#include "support/casename.h"
#include "support/tornjournal.h"
#include "tools/chromsim/chromdesc.h"
#include "tools/chromsim/chromdump.h"

namespace cs = vestra::chromsim;
using vestra::LoadAt;

namespace {

// Parses `text` and builds its image. The parse check is an EXPECT, so a failed parse is reported
// and the image is still built from whatever the description holds by then.
cs::ChromImage Build(const std::string& text) {
  cs::ChromDescription d;
  std::string error;
  EXPECT_TRUE(cs::ParseChromDescription(text, d, error)) << error;
  return cs::BuildChromImage(d);
}

// Reads the field at `off` as a zero-ended Windows-1251 string and returns it in UTF-8. The image
// must hold a zero byte after the field's text.
std::string At(const cs::ChromImage& img, uint64_t off) {
  return vestra::Cp1251ToUtf8(reinterpret_cast<const char*>(img.bytes.data() + off));
}

// Every offset below is worked out by hand from the section sizes, so a shifted field in the
// builder shows up as a wrong value here, not as a crash.
TEST(ChromsimBuild, FieldsLandAtTheirFileOffsets) {
  const cs::ChromImage img = Build(R"(
bModel=13
szPlace=Узел 5
dtAnalysis=13.12.2026 09:30:00
bGrad=1
[components]
Метан; 90,5; 1000.5; 100; 0
Азот; 9,5; 300; 30; 1
[result]
bGasType=9
szMixFile=смесь.grd
[calibration]
szName=Азот
bChannel=1
dCoef[1]=0,25; 0,5
point=11; 12; 13; 14; файл
[signal]
channels=3
points=10
)");
  const uint8_t* b = img.bytes.data();
  EXPECT_EQ(b[35], 13);
  EXPECT_EQ(At(img, 10342), "Узел 5");
  EXPECT_EQ(b[10081], 1);
  // The header size the builder writes when the description sets none; the signal starts right
  // after it.
  EXPECT_EQ(LoadAt<int32_t>(b, 15), 12188);
  // The count field holds the last index, so two components give 1 (the dump later shows
  // iCompCount=0 for one).
  EXPECT_EQ(LoadAt<int32_t>(b, 1891), 1);    // two components
  EXPECT_EQ(LoadAt<int32_t>(b, 1851), 0);    // detector 0: one peak
  EXPECT_EQ(LoadAt<int32_t>(b, 1855), 0);    // detector 1: one peak
  // Detector 2 lists no peak, so its field holds -1.
  EXPECT_EQ(LoadAt<int32_t>(b, 1859), -1);
  EXPECT_EQ(LoadAt<int32_t>(b, 2059), 10);
  EXPECT_EQ(b[79], 3);
  EXPECT_EQ(At(img, 352), "09:30:00");
  EXPECT_EQ(At(img, 361), "13.12.26");

  // The result section follows the header and the signal, at 4 bytes per point per channel: 12188
  // + 10·3·4 = 12308.
  const uint64_t r = 12188 + 10 * 3 * 4;
  ASSERT_EQ(img.sections.ResultOffset(), r);
  EXPECT_EQ(b[r + 1019], 9);
  EXPECT_EQ(At(img, r + 14580), "смесь.grd");
  EXPECT_EQ(LoadAt<int32_t>(b, r + 15), 14840);  // first block right after CHROM_RESULT
  // The blocks are Азот, named by [calibration], and then Метан, taken from the component table;
  // so Азот is block 0 and Метан is block 1.
  EXPECT_EQ(LoadAt<int32_t>(b, r + 87), 2);      // Азот declared, Метан added
  // Block 0 (Азот): head 131, body 537, one point of 438.
  const uint64_t head = r + 14840;
  EXPECT_EQ(At(img, head + 1), "Азот");
  EXPECT_EQ(b[head + 130], 1);
  EXPECT_EQ(LoadAt<int32_t>(b, head + 131), 1);          // iPointCount
  EXPECT_EQ(b[head + 131 + 207 + 1], 1);                 // bChannelValid[1]
  // Each dCoef index holds a pair of 8-byte doubles, so dCoef[1] starts 16 bytes into the array at
  // body offset 377.
  EXPECT_EQ(LoadAt<double>(b, head + 131 + 377 + 16), 0.25);  // dCoef[1][0]
  EXPECT_EQ(LoadAt<double>(b, head + 131 + 377 + 24), 0.5);   // dCoef[1][1]
  // A block is its head (131 bytes), its body (537 bytes) and then its points (438 bytes each).
  // With one point, block 1 starts at point + 438.
  const uint64_t point = head + 131 + 537;
  EXPECT_EQ(LoadAt<double>(b, point + 8), 11.0);         // dArea[1]
  EXPECT_EQ(LoadAt<double>(b, point + 88), 12.0);        // dHeight[1]
  EXPECT_EQ(LoadAt<double>(b, point + 160), 13.0);
  EXPECT_EQ(LoadAt<double>(b, point + 168), 14.0);
  EXPECT_EQ(At(img, point + 178), "файл");
  EXPECT_EQ(At(img, point + 438 + 1), "Метан");          // block 1

  // Peaks of detector 0 then 1, then the component table.
  const uint64_t peaks = img.sections.TablesOffset();
  // Peak entries are 70 bytes each, in detector order. The third and fourth component columns land
  // at offsets 54 and 62 of the entry.
  EXPECT_EQ(LoadAt<double>(b, peaks + 54), 1000.5);
  EXPECT_EQ(LoadAt<double>(b, peaks + 70 + 62), 30.0);
  const uint64_t comps = peaks + 2 * 70;
  EXPECT_EQ(LoadAt<double>(b, comps), 90.5);
  // The block index sits at offset 45 of each 49-byte component entry. The detector byte is at 40.
  EXPECT_EQ(LoadAt<int32_t>(b, comps + 45), 1);          // Метан -> block 1
  EXPECT_EQ(b[comps + 49 + 40], 1);                      // Азот on detector 1
  EXPECT_EQ(LoadAt<int32_t>(b, comps + 49 + 41), 0);
  EXPECT_EQ(LoadAt<int32_t>(b, comps + 49 + 45), 0);
  // The image ends right after the component table, with no bytes left over.
  EXPECT_EQ(img.bytes.size(), comps + 2 * 49);
}

// A header longer than the default still gets content in its extra bytes, not just zeros.
// header_fill=pattern writes into bytes no field names and leaves named fields at their values.
TEST(ChromsimBuild, HeaderSizesAndFillCarryUnnamedBytes) {
  const cs::ChromImage longer = Build("iHeaderSize=13000\n");
  ASSERT_EQ(longer.sections.headerSize, 13000u);
  // All 812 bytes from 12188 up to 13000 being zero would mean nothing was written there.
  EXPECT_NE(std::count(longer.bytes.begin() + 12188, longer.bytes.begin() + 13000, 0), 812);
  const cs::ChromImage filled = Build("iHeaderSize=3000\nheader_fill=pattern\n");
  ASSERT_EQ(filled.sections.headerSize, 3000u);
  EXPECT_NE(filled.bytes[36], 0);   // unnamed byte
  EXPECT_EQ(filled.bytes[59], 0);   // bDetector[0], named
}

// One description the parser must refuse. `what` also names the test case.
struct BadDescription {
  const char* what;
  const char* text;
  const char* error;  // part of the message
};

class ChromsimErrors : public testing::TestWithParam<BadDescription> {};

// The parse must fail, and the message must contain the expected part. For the first case that
// includes the line number.
TEST_P(ChromsimErrors, AreRefusedWithTheLine) {
  cs::ChromDescription d;
  std::string error;
  EXPECT_FALSE(cs::ParseChromDescription(GetParam().text, d, error));
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ChromsimErrors,
    testing::Values(
        BadDescription{"unknown header field", "bModel=3\nbNothing=1\n", "строка 2: неизвестное поле заголовка bNothing"},
        BadDescription{"byte out of range", "bModel=300\n", "вне 0..255"},
        BadDescription{"integer with letters", "iPoints=12x\n", "не целое"},
        BadDescription{"integer beyond 32 bits", "iHeaderSize=99999999999\n", "32 бит"},
        BadDescription{"impossible date", "dtAnalysis=31.02.2026\n", "дата-время"},
        BadDescription{"array field without index", "bDetector=1\n", "индекс"},
        BadDescription{"index past the array", "bDetector[10]=1\n", "индекс"},
        BadDescription{"text longer than its field", "szPlace=1234567890123456789012345678901234567890123456789012345678901X\n",
                       "длиннее поля szPlace"},
        BadDescription{"component without values", "[components]\nМетан\n", "компонент"},
        BadDescription{"detector past the table", "[components]\nМетан; 1; 2; 3; 10\n", "детектора"},
        BadDescription{"calibration coefficient without pair", "[calibration]\ndCoef[0]=1\n", "два числа"},
        BadDescription{"calibration point too short", "[calibration]\npoint=1; 2\n", "точка"},
        BadDescription{"detector section past the table", "[detector 12]\n", "детектора"},
        BadDescription{"unknown section", "[groups]\n", "неизвестный раздел"},
        BadDescription{"protocol without end", "[protocol]\n{\\rtf1 }\n", "[/protocol]"},
        BadDescription{"signal channels out of range", "[signal]\nchannels=256\n", "сигнал"},
        BadDescription{"line without equals sign", "just text\n", "имя=значение"}),
    [](const testing::TestParamInfo<BadDescription>& tested) { return testsupport::CaseName(tested.param.what); });

// Either decimal separator is accepted, and so is exponent notation. A component line with just a
// name and a concentration parses, while a bare name is refused in the error cases above.
TEST(ChromsimParse, NumbersTakeCommaOrPoint) {
  cs::ChromDescription d;
  std::string error;
  ASSERT_TRUE(cs::ParseChromDescription(
      "dExtraConc[0]=0,25\ndExtraConc[1]=0.5\ndExtraUncert[0]=1e-3\n[components]\nМетан; 1,5\nЭтан; 2.25\n",
      d, error))
      << error;
  // The values are read straight from the header's bytes at their file offsets. The two dExtraConc
  // entries sit 8 bytes apart.
  EXPECT_EQ(vestra::LoadAt<double>(&d.header, 10663), 0.25);
  EXPECT_EQ(vestra::LoadAt<double>(&d.header, 10671), 0.5);
  EXPECT_EQ(vestra::LoadAt<double>(&d.header, 10743), 0.001);
  ASSERT_EQ(d.comps.size(), 2u);
  EXPECT_EQ(d.comps[0].conc, 1.5);
  EXPECT_EQ(d.comps[1].conc, 2.25);
}

// The process id in the name keeps test programs running at the same time from sharing a file.
std::string TempPath(const char* name) {
  return std::string(testing::TempDir()) + "/" + name + "_" + std::to_string(getpid());
}

// Writes a built image to disk and dumps it back, so the description format, the builder and the
// dump are checked together. The RTF protocol comes out as its plain text.
TEST(ChromsimDump, PrintsFieldsTablesBlocksAndProtocolText) {
  const std::string path = TempPath("dump.chr");
  const cs::ChromImage img = Build(R"(
szOperator=Иванова А. П.
dtSampling=12.12.2026 23:59:59
bExtraPresent[2]=1
szExtraName[2]=Вода
dExtraConc[2]=0,0042
[components]
Метан; 94,5213; 1523412,5; 51234,1; 0
[result]
szMixFile=/смеси/а.grd
[calibration]
szName=Метан
bHeight=1
point=1,5; 2; 94,43; 0; Град_01
[protocol]
{\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard Протокол\par Метан\tab 94,5\par}
[/protocol]
)");
  ASSERT_TRUE(cs::WriteWholeFile(path, img.bytes.data(), img.bytes.size()));
  std::ostringstream out;
  std::string error;
  ASSERT_TRUE(cs::DumpChromFile(path, out, error)) << error;
  const std::string text = out.str();
  // Each expected line starts with a newline or a section head, so it must match from the start of
  // a dump line.
  for (const char* line :
       {"\nszOperator=Иванова А. П.\n", "\ndtSampling=12.12.2026 23:59:59\n",
        "\nszExtraName[2]=Вода\n", "\ndExtraConc[2]=0,0042\n", "\niCompCount=0\n",
        "\nszMixFile=/смеси/а.grd\n", "[components]\nМетан; 94,5213; 1523412,5; 51234,1; 0\n",
        "[calibration]\nszName=Метан\nbHeight=1\n", "\npoint=1,5; 2; 94,43; 0; Град_01\n",
        "[protocol]\nПротокол\nМетан\t94,5\n[/protocol]\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  std::remove(path.c_str());
  // Once the file is gone, the dump must fail with the read error.
  EXPECT_FALSE(cs::DumpChromFile(path, out, error));
  EXPECT_NE(error.find("Ошибка чтения файла хроматограммы"), std::string::npos);
}

TEST(ChromsimDump, RtfPlainText) {
  const struct {
    const char* rtf;
    const char* text;
  } cases[] = {
      {"{\\rtf1 abc}", "abc"},
      {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}x\\par y}", "x\ny"},
      {"{\\rtf1 \\'cc\\'e5\\'f2\\'e0\\'ed}", "Метан"},
      {"{\\rtf1 \\{a\\}\\\\}", "{a}\\"},
      {"{\\rtf1{\\*\\generator W;}a\\tab b\\line c}", "a\tb\nc"},
      {"{\\rtf1\\uc1 \\u1052?\\u1077?}", "Ме"},
      {"{\\rtf1 unclosed {\\b bold", "unclosed bold"},
  };
  // RtfPlainText's result is Windows-1251 text, so it is converted before being compared with the
  // UTF-8 expectation.
  for (const auto& c : cases)
    EXPECT_EQ(vestra::Cp1251ToUtf8(cs::RtfPlainText(vestra::W(c.rtf))), c.text) << c.rtf;
}

// Runs the built chromsim through the shell: make and then dump must succeed on each demo
// description. An unknown command, or dump without a file, must end with a non-zero status.
TEST(ChromsimCommand, MakesAndDumpsTheDemoFiles) {
  const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/chromsim";
  for (const char* demo : {"natural-gas", "calibration"}) {
    const std::string out = TempPath(demo);
    const std::string make = bin + " make " + VESTRA_SOURCE_DIR + "/demo/" + demo + ".txt " + out;
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    EXPECT_EQ(std::system((bin + " dump " + out + " >/dev/null").c_str()), 0);
    std::remove(out.c_str());
  }
  EXPECT_NE(std::system((bin + " frobnicate 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((bin + " dump 2>/dev/null").c_str()), 0);
}

// settings-path writes one path of instrument 1 in Windows-1251 at its offset
// in the settings file (the instrument block starts at byte 12); an unknown
// field is refused and changes nothing.
TEST(ChromsimCommand, SettingsPathLandsAtItsOffset) {
  const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/chromsim";
  const std::string home = TempPath("settings-home");
  // Each run starts from an empty folder, so the settings file is created by settings-path itself.
  ASSERT_EQ(std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
  const std::string file = home + "/statevestra.dat";
  const auto read = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const struct {
    const char* field;
    std::size_t offset;
    const char* path;
  } cases[] = {
      {"ControlFile", 3598, "/смеси/ГСО-ПГС 10540.grd"},
      {"Mix1File", 4155, "/смеси/первая.grd"},
      {"Mix2File", 4415, "/смеси/вторая.grd"},
      {"StabMixFile", 4937, "/смеси/стабильность.grd"},
      {"FolderAccuracy", 605, "/данные/Контроль правильности"},
      {"FolderStabGrad", 5201, "/данные/Стабильность"},
  };
  for (const auto& c : cases) {
    const std::string cmd = bin + " settings-path '" + home + "' " + c.field + " '" + c.path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  const std::string bytes = read();
  // The file must reach at least 260 bytes past the highest path offset before reading at the
  // offsets.
  ASSERT_GT(bytes.size(), 12u + 5201 + 260);
  for (const auto& c : cases)
    EXPECT_EQ(std::string(bytes.c_str() + 12 + c.offset), vestra::Utf8ToCp1251(c.path)) << c.field;
  EXPECT_NE(std::system((bin + " settings-path '" + home + "' Frobnicate /x 2>/dev/null").c_str()), 0);
  // The refused field must leave the file byte for byte as it was.
  EXPECT_EQ(read(), bytes);
  EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

}  // namespace

// "chromsim journal" prints the whole lines of a day file decoded and passes
// over the others (cut short, continued by another line, empty, not ended by
// CR LF).
TEST(ChromsimCommand, JournalPrintsOnlyWholeLines) {
  const std::string bin = std::string(VESTRA_BINARY_DIR) + "/bin/chromsim";
  const std::string day = TempPath("day.g_log");
  for (const testsupport::JournalReadCase& c : testsupport::JournalReadCases()) {
    SCOPED_TRACE(c.what);
    // Writes each case's content as raw bytes, so the CR LF endings and the cut lines reach the
    // tool unchanged.
    std::ofstream(day, std::ios::binary) << c.content;
    FILE* out = ::popen((bin + " journal '" + day + "'").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string printed;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) printed.append(buffer, n);
    // pclose returns the exit status, so the tool must also succeed on files with broken lines.
    EXPECT_EQ(::pclose(out), 0);
    // Each printed line: time, value, busy flag, kind and text, each followed by a TAB.
    std::vector<std::string> texts;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
      ASSERT_FALSE(line.empty());
      ASSERT_EQ(line.back(), '\t') << line;
      line.pop_back();
      // The text is the last field: after the final TAB is removed, it follows the last remaining
      // TAB.
      texts.push_back(line.substr(line.rfind('\t') + 1));
    }
    EXPECT_EQ(texts, c.texts);
  }
  std::remove(day.c_str());
}
