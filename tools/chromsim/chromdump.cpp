#include "tools/chromsim/chromdump.h"

#include <vector>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "tools/chromsim/chromfields.h"

namespace vestra::chromsim {

namespace {

// Array fields print one line per element with its index, such as bDetector[0]=..., which is the
// name[i] key form that SplitFieldKey accepts.
void DumpFields(std::ostream& out, const void* rec, std::span<const FieldInfo> fields) {
  for (const FieldInfo& f : fields) {
    for (int i = 0; i < f.count; ++i) {
      out << f.name;
      if (f.count > 1) out << '[' << i << ']';
      out << '=' << FieldValueText(rec, f, i) << '\n';
    }
  }
}

std::string Num(double v) { return ExactNumberText(v); }

// Each line is name; concentration; peak area; peak height; detector. The name comes from the
// calibration block the component points to. A "?" stands for a block that Seek cannot reach or a
// peak that the detector's table lacks.
void DumpComponents(std::ostream& out, TChromFile& file) {
  out << "[components]\n";
  for (int i = 0; i < file.CompCount(); ++i) {
    CHROM_COMP c{};
    CHROM_PEAK p{};
    file.Comp(i, c);
    bool peak = file.Peak(c.bDetector, c.iPeak, p);
    // Seek changes the file's current block, so CurrentHead is read right after it.
    std::string name = file.Seek(2, c.iBlock, 0) ? FieldText(file.CurrentHead().szName) : "?";
    out << Cp1251ToUtf8(name) << "; " << Num(c.dConc) << "; " << (peak ? Num(p.dArea) : "?")
        << "; " << (peak ? Num(p.dHeight) : "?") << "; " << int{c.bDetector} << '\n';
  }
}

// iBlockCount from the result section sets how many blocks are printed. The first block or point
// that Seek cannot reach ends the whole block dump with a comment line, so later blocks are not
// printed.
void DumpBlocks(std::ostream& out, TChromFile& file) {
  const int32_t count = file.Result().iBlockCount;
  for (int32_t k = 0; k < count; ++k) {
    out << "[calibration]\n";
    if (!file.Seek(2, k, 0)) {
      out << "# блок " << k << " лежит вне раздела результатов\n";
      return;
    }
    const CHROM_CALIB_HEAD head = file.CurrentHead();
    const CHROM_CALIB_BODY body = file.CurrentBody();
    DumpFields(out, &head, CalibHeadFields());
    DumpFields(out, &body, CalibBodyFields());
    // bChannel chooses which element of each point's per-channel area and height arrays is shown.
    // An out-of-range channel falls back to 0 so the index stays inside those arrays.
    const int ch = head.bChannel < kChromChannels ? head.bChannel : 0;
    for (int32_t p = 0; p < body.iPointCount; ++p) {
      if (!file.Seek(3, k, p)) {
        out << "# точка " << p << " лежит вне раздела результатов\n";
        return;
      }
      const CHROM_CALIB_POINT pt = file.CurrentPoint();
      out << "point=" << Num(pt.dArea[ch]) << "; " << Num(pt.dHeight[ch]) << "; " << Num(pt.dConc)
          << "; " << Num(pt.dValue) << "; " << Cp1251ToUtf8(FieldText(pt.szFile)) << '\n';
    }
  }
}

}  // namespace

// A read failure writes nothing to out. A block dump that stops early still lets the protocol
// print.
bool DumpChromFile(const std::string& path, std::ostream& out, std::string& error) {
  TChromFile& file = ChromFile;
  if (!file.Read(path)) {
    error = "Ошибка чтения файла хроматограммы " + path;
    return false;
  }
  const INFORM_CHROM& h = file.Header();
  DumpFields(out, &h, HeaderFields());
  out << "[result]\n";
  const CHROM_RESULT r = file.Result();
  DumpFields(out, &r, ResultFields());
  DumpComponents(out, file);
  DumpBlocks(out, file);
  // An empty protocol prints no [protocol] section. A non-empty one always ends with a line break
  // before [/protocol].
  if (!file.Protocol().empty()) {
    const auto& p = file.Protocol();
    std::string text = RtfPlainText(std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
    out << "[protocol]\n" << Cp1251ToUtf8(text);
    if (!text.empty() && text.back() != '\n') out << '\n';
    out << "[/protocol]\n";
  }
  file.Free();
  return true;
}

namespace {

struct RtfReader {
  std::string_view s;
  std::size_t i = 0;
  std::string out;
  int ucSkip = 1;

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads a control word after '\'; returns its name and numeric parameter.
  std::string Word(long& param, bool& hasParam) {
    // Example: at "fs24 x" the name is fs, param is 24 and hasParam is true. The single space
    // delimiter is consumed, so it is not emitted as text. param stops growing once it reaches
    // 100000000, so a long digit run cannot overflow.
    std::size_t start = i;
    while (i < s.size() && IsLetter(s[i])) ++i;
    std::string name(s.substr(start, i - start));
    hasParam = false;
    param = 0;
    bool neg = i < s.size() && s[i] == '-';
    if (neg) ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (param < 100000000) param = param * 10 + (s[i] - '0');
      hasParam = true;
      ++i;
    }
    if (neg) param = -param;
    if (i < s.size() && s[i] == ' ') ++i;
    return name;
  }

  // Skips the rest of the current group (after its opening brace).
  void SkipGroup() {
    // Depth starts at 1 because the opening brace is already consumed. The byte after a backslash
    // is stepped over, so \{ and \} do not change the depth.
    int depth = 1;
    while (i < s.size() && depth > 0) {
      char c = s[i++];
      if (c == '\\' && i < s.size()) ++i;
      else if (c == '{') ++depth;
      else if (c == '}') --depth;
    }
  }

  void Emit(char c) { out.push_back(c); }

  // Called with i just past a backslash. groupStart is true only when the backslash came right
  // after '{'. Only then does a destination word such as fonttbl cause the whole group to be
  // skipped.
  void Control(bool groupStart) {
    if (i >= s.size()) return;
    char c = s[i];
    if (c == '\\' || c == '{' || c == '}') { Emit(c); ++i; return; }
    if (c == '\'') {
      // \'hh always consumes three bytes, and a byte is emitted only when both are hex digits. For
      // example, \'e0 gives hi 14 and lo 0, so byte 224 is emitted.
      int hi = i + 1 < s.size() ? Hex(s[i + 1]) : -1, lo = i + 2 < s.size() ? Hex(s[i + 2]) : -1;
      i += 3;
      if (hi >= 0 && lo >= 0) Emit(static_cast<char>(hi * 16 + lo));
      return;
    }
    if (c == '*') { ++i; SkipGroup(); return; }
    // Other control symbols, such as \~, are dropped together with their one character.
    if (!IsLetter(c)) { ++i; return; }
    long param;
    bool hasParam;
    std::string w = Word(param, hasParam);
    static const char* const kDestinations[] = {"fonttbl", "colortbl", "stylesheet", "info",
                                                "pict", "header", "footer", "object"};
    if (groupStart)
      for (const char* d : kDestinations)
        if (w == d) { SkipGroup(); return; }
    if (w == "par" || w == "line") Emit('\n');
    else if (w == "tab") Emit('\t');
    else if (w == "uc" && hasParam) ucSkip = static_cast<int>(param);
    else if (w == "u" && hasParam) {
      // RTF writes code points above 32767 as negative numbers, so -1 becomes 65535. The code
      // point is encoded as UTF-8 of up to three bytes and then converted to Windows-1251.
      char32_t cp = static_cast<char32_t>(param < 0 ? param + 65536 : param);
      std::string utf8;
      if (cp < 0x80) utf8.push_back(static_cast<char>(cp));
      else if (cp < 0x800) { utf8.push_back(static_cast<char>(0xC0 | (cp >> 6))); utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
      else { utf8.push_back(static_cast<char>(0xE0 | (cp >> 12))); utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
      out += Utf8ToCp1251(utf8);
      // Drops up to ucSkip fallback characters, stopping early at a backslash or brace so that a
      // following control word or group is kept.
      for (int k = 0; k < ucSkip && i < s.size() && s[i] != '\\' && s[i] != '{' && s[i] != '}'; ++k) ++i;
    }
  }

  void Run() {
    bool groupStart = false;
    while (i < s.size()) {
      char c = s[i++];
      if (c == '{') { groupStart = true; continue; }
      if (c == '\\') { Control(groupStart); groupStart = false; continue; }
      groupStart = false;
      // Raw CR and LF are ignored because only \par and \line produce line breaks; braces are
      // never emitted as text.
      if (c == '}' || c == '\r' || c == '\n') continue;
      Emit(c);
    }
  }
};

}  // namespace

// Example: "{\rtf1 Hi\par}" gives "Hi\n". The rtf word is read and ignored, its space delimiter is
// eaten, H and i are copied, \par becomes a break and the braces are dropped.
std::string RtfPlainText(std::string_view rtf) {
  RtfReader r;
  r.s = rtf;
  r.Run();
  return r.out;
}

}  // namespace vestra::chromsim
