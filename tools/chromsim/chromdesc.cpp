/*
 * Turns a line-based text description into the bytes of a chromatogram file. Parser walks the text
 * line by line, and where_ picks the handler for the current [section]. It fills a
 * ChromDescription with header and result record fields, components, calibration blocks with
 * points, per-detector peak tables, signal dimensions and an RTF protocol. BuildChromImage then
 * lays out the header, pattern signal, result section (record plus calibration blocks), protocol,
 * detector peaks, component records and optional pattern tables. Counts and sizes the description
 * did not name are computed there (headerGiven, resultGiven). MakeChromFile ties reading, parsing,
 * building and writing together.
 */
#include "tools/chromsim/chromdesc.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "tools/chromsim/chromfields.h"

namespace vestra::chromsim {

namespace {

// Default record sizes are those of the compiled structs.
constexpr int32_t kDefaultHeadSize = static_cast<int32_t>(sizeof(CHROM_CALIB_HEAD));
constexpr int32_t kDefaultBodySize = static_cast<int32_t>(sizeof(CHROM_CALIB_BODY));
constexpr int32_t kDefaultPointSize = static_cast<int32_t>(sizeof(CHROM_CALIB_POINT));
// The default block offset places the first calibration block right after the CHROM_RESULT record.
constexpr int32_t kDefaultBlockOffset = static_cast<int32_t>(sizeof(CHROM_RESULT));

// Splits on ';' and trims each part; empty parts are kept, so "a;;b" gives three parts and an
// empty string gives one empty part.
std::vector<std::string_view> SplitList(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t semi = s.find(';');
    parts.push_back(Trim(s.substr(0, semi)));
    if (semi == std::string_view::npos) return parts;
    s.remove_prefix(semi + 1);
  }
}

// Bytes that carry no meaning of their own (signal, opaque tables, unnamed
// header bytes): a fixed pattern, so that a test can see them carried through.
uint8_t PatternByte(uint64_t i, unsigned salt) {
  // Depends only on position and salt, so the same input always gives the same bytes. Each section
  // uses its own salt (header 1, signal 2, group 3, extra 4, last 5); for example, i = 1 with salt
  // 1 gives 131 + 29 = 160.
  return static_cast<uint8_t>((i * 131 + salt * 29 + (i >> 8)) & 0xFF);
}

void AppendPattern(std::vector<uint8_t>& out, uint64_t n, unsigned salt) {
  for (uint64_t i = 0; i < n; ++i) out.push_back(PatternByte(i, salt));
}

// Appends the record `rec` cut or zero-padded to `size` bytes.
template <typename T>
void AppendRecord(std::vector<uint8_t>& out, const T& rec, int32_t size) {
  // A negative size appends nothing, a smaller size cuts the record and a larger one pads it with
  // zeros; for example, a 40-byte record at size 48 gets 8 zero bytes.
  std::size_t n = static_cast<std::size_t>(std::max(size, 0));
  std::size_t start = out.size();
  out.resize(start + n, 0);
  std::memcpy(out.data() + start, &rec, std::min(n, sizeof(T)));
}

// Parses into a ChromDescription it does not own and writes failures into the caller's error
// string; where_ is the current section and detector_ the detector of the last [detector n].
class Parser {
 public:
  Parser(ChromDescription& d, std::string& error) : d_(d), error_(error) {}
  bool Run(std::string_view text);

 private:
  bool Line(std::string_view line);
  bool Section(std::string_view name);
  bool KeyValue(std::string_view line, std::string& key, int& index, std::string_view& value);
  bool HeaderLine(std::string_view line);
  bool ComponentLine(std::string_view line);
  bool CalibrationLine(std::string_view line);
  bool ResultLine(std::string_view line);
  bool DetectorLine(std::string_view line);
  bool SignalLine(std::string_view line);
  bool Fail(const std::string& what) {
    error_ = "строка " + std::to_string(lineNo_) + ": " + what;
    return false;
  }

  enum class Where { Header, Components, Calibration, Result, Detector, Signal, Protocol };
  ChromDescription& d_;
  std::string& error_;
  Where where_ = Where::Header;
  int detector_ = 0;
  int lineNo_ = 0;
  std::vector<std::string> protocolLines_;
};

bool Parser::Run(std::string_view text) {
  // The lineNo_ == 0 test makes empty text still pass through one (ignored) empty line. A final
  // '\n' ends the loop with no extra empty line.
  while (!text.empty() || lineNo_ == 0) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++lineNo_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!Line(line)) return false;
    if (text.empty()) break;
  }
  // A [protocol] section must be closed before the end of the text.
  if (where_ == Where::Protocol) return Fail("нет строки [/protocol]");
  return true;
}

bool Parser::Line(std::string_view line) {
  // Inside a protocol, lines are kept verbatim (untrimmed, with "#" and brackets not special)
  // until a line that trims to "[/protocol]". The lines are then joined with CRLF, converted to
  // CP1251, and replace any earlier protocol.
  if (where_ == Where::Protocol) {
    if (Trim(line) == "[/protocol]") {
      std::string rtf;
      for (std::size_t i = 0; i < protocolLines_.size(); ++i)
        rtf += (i ? "\r\n" : "") + protocolLines_[i];
      d_.protocol = Utf8ToCp1251(rtf);
      d_.hasProtocol = true;
      where_ = Where::Header;
      return true;
    }
    protocolLines_.emplace_back(line);
    return true;
  }
  line = Trim(line);
  if (line.empty() || line.front() == '#') return true;
  // Any bracketed line outside a protocol switches section, whatever the current one is.
  if (line.front() == '[' && line.back() == ']') return Section(line.substr(1, line.size() - 2));
  switch (where_) {
    case Where::Header: return HeaderLine(line);
    case Where::Components: return ComponentLine(line);
    case Where::Calibration: return CalibrationLine(line);
    case Where::Result: return ResultLine(line);
    case Where::Detector: return DetectorLine(line);
    case Where::Signal: return SignalLine(line);
    case Where::Protocol: break;
  }
  return true;
}

bool Parser::Section(std::string_view name) {
  name = Trim(name);
  if (name == "header") where_ = Where::Header;
  else if (name == "components") where_ = Where::Components;
  else if (name == "result") where_ = Where::Result;
  else if (name == "signal") where_ = Where::Signal;
  else if (name == "protocol") {
    where_ = Where::Protocol;
    protocolLines_.clear();
  } else if (name == "calibration") {
    where_ = Where::Calibration;
    d_.blocks.emplace_back();
  } else if (name.starts_with("detector ")) {
    // "[detector n]" marks detector n present even when it gets no peaks.
    long long d = 0;
    if (!ParseInteger(name.substr(9), d) || d < 0 || d >= kChromDetectors)
      return Fail("номер детектора вне 0..9");
    where_ = Where::Detector;
    detector_ = static_cast<int>(d);
    d_.detectorDeclared[static_cast<std::size_t>(d)] = true;
  } else {
    return Fail("неизвестный раздел [" + std::string(name) + "]");
  }
  return true;
}

bool Parser::KeyValue(std::string_view line, std::string& key, int& index,
                      std::string_view& value) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return Fail("нужна запись имя=значение");
  if (!SplitFieldKey(line.substr(0, eq), key, index)) return Fail("неверное имя поля");
  value = Trim(line.substr(eq + 1));
  return true;
}

bool Parser::HeaderLine(std::string_view line) {
  std::string key;
  int index;
  std::string_view value;
  if (!KeyValue(line, key, index, value)) return false;
  // header_fill chooses whether unnamed header bytes get the pattern or stay zero.
  if (key == "header_fill") {
    if (value != "pattern" && value != "zero") return Fail("header_fill: pattern или zero");
    d_.patternFill = value == "pattern";
    return true;
  }
  const FieldInfo* f = FindField(HeaderFields(), key);
  if (!f) return Fail("неизвестное поле заголовка " + key);
  std::string err;
  if (!SetFieldValue(&d_.header, *f, index, value, err)) return Fail(err);
  // Named fields are recorded so SetComputedHeader leaves them as given.
  d_.headerGiven.insert(key);
  return true;
}

// "name; share; [area; [height; [detector]]]": each component also adds one peak to its detector's
// table and stores that peak's index, so two components on detector 0 get peaks 0 and 1.
bool Parser::ComponentLine(std::string_view line) {
  std::vector<std::string_view> v = SplitList(line);
  if (v.size() < 2 || v.size() > 5 || v[0].empty())
    return Fail("компонент: имя; доля; [площадь; [высота; [детектор]]]");
  ChromComponent c;
  c.name = Utf8ToCp1251(v[0]);
  CHROM_PEAK peak{};
  double area = 0, height = 0;
  long long det = 0;
  if (!ParseNumber(v[1], c.conc) || (v.size() > 2 && !ParseNumber(v[2], area)) ||
      (v.size() > 3 && !ParseNumber(v[3], height)) || (v.size() > 4 && !ParseInteger(v[4], det)))
    return Fail("компонент: неверное число");
  if (det < 0 || det >= kChromDetectors) return Fail("номер детектора вне 0..9");
  peak.dArea = area;
  peak.dHeight = height;
  c.detector = static_cast<uint8_t>(det);
  auto& table = d_.peaks[static_cast<std::size_t>(det)];
  c.peak = static_cast<int32_t>(table.size());
  table.push_back(peak);
  d_.comps.push_back(c);
  return true;
}

bool Parser::CalibrationLine(std::string_view line) {
  std::string key;
  int index;
  std::string_view value;
  if (!KeyValue(line, key, index, value)) return false;
  ChromCalibBlock& b = d_.blocks.back();
  std::string err;
  // "point=area; height; conc; [value; [file]]", where value may be left empty; the file name may
  // fill szFile completely but not exceed it.
  if (key == "point") {
    std::vector<std::string_view> v = SplitList(value);
    ChromCalibPoint p;
    if (v.size() < 3 || v.size() > 5 || !ParseNumber(v[0], p.area) ||
        !ParseNumber(v[1], p.height) || !ParseNumber(v[2], p.conc) ||
        (v.size() > 3 && !v[3].empty() && !ParseNumber(v[3], p.value)))
      return Fail("точка: площадь; высота; концентрация; [значение; [файл]]");
    if (v.size() > 4) p.file = Utf8ToCp1251(v[4]);
    if (p.file.size() > sizeof(CHROM_CALIB_POINT::szFile)) return Fail("имя файла точки длиннее поля");
    b.points.push_back(p);
    return true;
  }
  // Head fields are matched before body fields. iPointCount is refused because BuildResult sets it
  // from the number of points.
  if (const FieldInfo* f = FindField(CalibHeadFields(), key)) {
    if (!SetFieldValue(&b.head, *f, index, value, err)) return Fail(err);
    return true;
  }
  const FieldInfo* f = FindField(CalibBodyFields(), key);
  if (!f || key == "iPointCount") return Fail("неизвестное поле градуировки " + key);
  if (!SetFieldValue(&b.body, *f, index, value, err)) return Fail(err);
  // An explicit bChannelValid stops BuildResult from setting the point channel's flag itself.
  if (key == "bChannelValid") b.validGiven = true;
  return true;
}

bool Parser::ResultLine(std::string_view line) {
  std::string key;
  int index;
  std::string_view value;
  if (!KeyValue(line, key, index, value)) return false;
  // size forces the result section's length; BuildResult applies it only when non-negative,
  // cutting or zero-padding.
  if (key == "size") {
    long long n = 0;
    if (!ParseInteger(value, n) || n < 0 || n > INT32_MAX) return Fail("size: размер раздела");
    d_.resultSectionSize = n;
    return true;
  }
  const FieldInfo* f = FindField(ResultFields(), key);
  if (!f) return Fail("неизвестное поле результата " + key);
  std::string err;
  if (!SetFieldValue(&d_.result, *f, index, value, err)) return Fail(err);
  d_.resultGiven.insert(key);
  return true;
}

// Adds a peak to the current detector's table; no component refers to it.
bool Parser::DetectorLine(std::string_view line) {
  std::string key;
  int index;
  std::string_view value;
  if (!KeyValue(line, key, index, value)) return false;
  std::vector<std::string_view> v = SplitList(value);
  CHROM_PEAK peak{};
  double area = 0, height = 0;
  if (key != "peak" || v.size() != 2 || !ParseNumber(v[0], area) || !ParseNumber(v[1], height))
    return Fail("пик: peak=площадь; высота");
  peak.dArea = area;
  peak.dHeight = height;
  d_.peaks[static_cast<std::size_t>(detector_)].push_back(peak);
  return true;
}

bool Parser::SignalLine(std::string_view line) {
  std::string key;
  int index;
  std::string_view value;
  if (!KeyValue(line, key, index, value)) return false;
  long long n = 0;
  if (!ParseInteger(value, n) || n < 0) return Fail("сигнал: неотрицательное целое");
  // A known key with a value out of range gets the same error as an unknown key.
  if (key == "channels" && n <= 255) d_.channels = static_cast<int>(n);
  else if (key == "points" && n <= 10000000) d_.points = static_cast<int>(n);
  else return Fail("сигнал: channels (0..255) или points (до 10000000)");
  return true;
}

// Index of the block named `name`, appending a block without points when
// there is none.
int32_t BlockOf(std::vector<ChromCalibBlock>& blocks, const std::string& name) {
  for (std::size_t k = 0; k < blocks.size(); ++k)
    if (Cp1251EqualNoCase(FieldText(blocks[k].head.szName), name)) return static_cast<int32_t>(k);
  ChromCalibBlock b;
  SetFieldText(b.head.szName, name);
  blocks.push_back(b);
  return static_cast<int32_t>(blocks.size() - 1);
}

// Fills each derived header value unless the description named that field. iDetCount and
// iCompCount hold count minus one, so an empty table gives -1. A detector is present when it has
// peaks or was declared.
void SetComputedHeader(const ChromDescription& d, INFORM_CHROM& h) {
  auto computed = [&](const char* name) { return !d.headerGiven.contains(name); };
  if (computed("bChannels")) h.bChannels = static_cast<uint8_t>(d.channels);
  if (computed("iPoints")) h.iPoints = d.points;
  for (int k = 0; k < kChromDetectors; ++k) {
    const auto& t = d.peaks[static_cast<std::size_t>(k)];
    bool present = !t.empty() || d.detectorDeclared[static_cast<std::size_t>(k)];
    if (computed("bDetector")) h.bDetector[k] = present ? 1 : 0;
    if (computed("iDetCount")) h.iDetCount[k] = static_cast<int32_t>(t.size()) - 1;
  }
  if (computed("iCompCount")) h.iCompCount = static_cast<int32_t>(d.comps.size()) - 1;
  if (computed("iProtocolSize")) h.iProtocolSize = static_cast<int32_t>(d.protocol.size());
  double dt = h.dtAnalysis;
  // Times are only derived when dtAnalysis is non-zero.
  if (computed("szTime") && dt != 0) SetFieldText(h.szTime, FormatLongTime(dt));
  if (computed("szDate") && dt != 0) {
    std::string date = FormatShortDate(dt);  // dd.MM.yyyy -> dd.MM.yy
    // Keeps the first six characters "dd.MM." and the year from its third digit, giving a
    // two-digit year.
    SetFieldText(h.szDate, date.substr(0, 6) + date.substr(8));
  }
}

// Builds the result section: a copy of the result record, then the blocks placed at iBlockOffset.
// Each block is its head, its body and then its points, each cut or padded to the record sizes
// from the result record. The buffer starts at max(record size, offset) bytes, so the gap up to
// the offset is zero. An offset inside the record lets the blocks overwrite its tail.
std::vector<uint8_t> BuildResult(const ChromDescription& d, const std::vector<ChromCalibBlock>& blocks) {
  CHROM_RESULT r = d.result;
  auto computed = [&](const char* name) { return !d.resultGiven.contains(name); };
  if (computed("iBlockCount")) r.iBlockCount = static_cast<int32_t>(blocks.size());
  const int32_t blockOffset = r.iBlockOffset;
  const std::size_t at = static_cast<std::size_t>(std::max(blockOffset, 0));
  std::vector<uint8_t> out(std::max(sizeof(CHROM_RESULT), at));
  std::memcpy(out.data(), &r, sizeof r);
  std::vector<uint8_t> tail;
  for (const ChromCalibBlock& b : blocks) {
    CHROM_CALIB_BODY body = b.body;
    body.iPointCount = static_cast<int32_t>(b.points.size());
    // A channel outside 0..kChromChannels-1 falls back to 0 for both the validity flag and the
    // point arrays.
    uint8_t ch = b.head.bChannel < kChromChannels ? b.head.bChannel : 0;
    if (!b.validGiven && !b.points.empty()) body.bChannelValid[ch] = 1;
    AppendRecord(tail, b.head, r.iBlockHeadSize);
    AppendRecord(tail, body, r.iBlockBodySize);
    for (const ChromCalibPoint& p : b.points) {
      CHROM_CALIB_POINT pt{};
      pt.dArea[ch] = p.area;
      pt.dHeight[ch] = p.height;
      pt.dConc = p.conc;
      pt.dValue = p.value;
      std::memcpy(pt.szFile, p.file.data(), std::min(p.file.size(), sizeof pt.szFile));
      AppendRecord(tail, pt, r.iPointSize);
    }
  }
  out.resize(std::max(out.size(), at + tail.size()));
  std::copy(tail.begin(), tail.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  // The section size is forced after the blocks are placed, so a small size can cut blocks off.
  if (d.resultSectionSize >= 0) out.resize(static_cast<std::size_t>(d.resultSectionSize), 0);
  return out;
}

// The header is iHeaderSize bytes: raw struct bytes, pattern bytes past the struct, and (with
// pattern fill) pattern bytes in struct positions no header field covers. A size below the struct
// cuts the header.
std::vector<uint8_t> BuildHeader(const ChromDescription& d, const INFORM_CHROM& h) {
  uint64_t size = static_cast<uint32_t>(h.iHeaderSize);
  std::vector<uint8_t> named(sizeof(INFORM_CHROM), 0);
  for (const FieldInfo& f : HeaderFields())
    std::fill_n(named.begin() + static_cast<std::ptrdiff_t>(f.offset), f.count * f.size, 1);
  std::vector<uint8_t> out;
  out.reserve(static_cast<std::size_t>(size));
  const auto* raw = reinterpret_cast<const uint8_t*>(&h);
  for (uint64_t i = 0; i < size; ++i) {
    if (i >= sizeof(INFORM_CHROM)) out.push_back(PatternByte(i, 1));
    else if (d.patternFill && !named[i]) out.push_back(PatternByte(i, 1));
    else out.push_back(raw[i]);
  }
  return out;
}

}  // namespace

// Defaults for a header and result that nothing in the description overrides. iGroupCount -1 means
// no group table, since BuildChromImage writes one only for a count of 0 or more.
ChromDescription::ChromDescription() : header{}, result{} {
  header.bVersion = kChromMaxVersion;
  SetFieldText(header.szSignature, "Corvanix V 1.0");
  header.iHeaderSize = kChromHeaderSize;
  header.iDetRecSize = sizeof(CHROM_PEAK);
  header.iCompRecSize = sizeof(CHROM_COMP);
  header.iGroupRecSize = 32;
  header.iGroupCount = -1;
  header.iExtraRecSize = kChromDefaultExtraRecSize;
  header.iLastRecSize = kChromDefaultLastRecSize;
  result.iBlockOffset = kDefaultBlockOffset;
  result.iBlockHeadSize = kDefaultHeadSize;
  result.iBlockBodySize = kDefaultBodySize;
  result.iPointSize = kDefaultPointSize;
  result.iMainBlock = -1;
}

bool ParseChromDescription(std::string_view text, ChromDescription& out, std::string& error) {
  // Resets out first so a reused description keeps nothing from an earlier parse; on failure it
  // holds whatever was parsed so far.
  out = ChromDescription();
  return Parser(out, error).Run(text);
}

ChromImage BuildChromImage(const ChromDescription& d) {
  std::vector<ChromCalibBlock> blocks = d.blocks;
  std::vector<CHROM_COMP> comps;
  for (const ChromComponent& c : d.comps) {
    CHROM_COMP rec{};
    rec.dConc = c.conc;
    rec.bDetector = c.detector;
    rec.iPeak = c.peak;
    // Components are resolved before BuildResult, because BlockOf may append blocks that the
    // result section must contain.
    rec.iBlock = BlockOf(blocks, c.name);
    comps.push_back(rec);
  }
  INFORM_CHROM h = d.header;
  SetComputedHeader(d, h);
  const std::vector<uint8_t> result = BuildResult(d, blocks);
  // iResultSize is taken from the finished section, including any forced size.
  if (!d.headerGiven.contains("iResultSize")) h.iResultSize = static_cast<int32_t>(result.size());

  ChromImage img;
  ChromSections& s = img.sections;
  std::vector<uint8_t>& out = img.bytes;
  out = BuildHeader(d, h);
  s.headerSize = out.size();
  // Signal size is points * channels * 4 bytes of pattern; for example, 1000 points on 2 channels
  // gives 8000 bytes.
  s.signalSize = uint64_t(d.points) * uint64_t(d.channels) * 4;
  AppendPattern(out, s.signalSize, 2);
  s.resultSize = result.size();
  out.insert(out.end(), result.begin(), result.end());
  s.protocolSize = d.protocol.size();
  out.insert(out.end(), d.protocol.begin(), d.protocol.end());
  std::size_t start = out.size();
  // Peaks are written only for detectors flagged in the final header, which may come from the
  // description rather than from the tables.
  for (int k = 0; k < kChromDetectors; ++k)
    if (h.bDetector[k])
      for (const CHROM_PEAK& p : d.peaks[static_cast<std::size_t>(k)]) AppendRecord(out, p, h.iDetRecSize);
  s.detectorSize = out.size() - start;
  start = out.size();
  for (const CHROM_COMP& c : comps) AppendRecord(out, c, h.iCompRecSize);
  s.compSize = out.size() - start;
  // A record size of zero means the given default, and a negative one means zero bytes.
  auto recSize = [](int32_t v, int32_t zeroMeans) { return uint64_t(v == 0 ? zeroMeans : std::max(v, 0)); };
  if (h.iGroupCount >= 0) {
    // The table holds iGroupCount + 1 records; for example, a count of 2 with 32-byte records
    // gives 96 bytes. The default for a zero size is 0, so a zero size writes nothing.
    s.groupSize = (uint64_t(h.iGroupCount) + 1) * recSize(h.iGroupRecSize, 0);
    AppendPattern(out, s.groupSize, 3);
  }
  // The extra table has one record per component and is written only when the header flag is set
  // and there are components.
  if (h.bExtraTable && !comps.empty()) {
    s.extraSize = comps.size() * recSize(h.iExtraRecSize, kChromDefaultExtraRecSize);
    AppendPattern(out, s.extraSize, 4);
  }
  if (h.iLastCount > 0) {
    s.lastSize = uint64_t(h.iLastCount) * recSize(h.iLastRecSize, kChromDefaultLastRecSize);
    AppendPattern(out, s.lastSize, 5);
  }
  return img;
}

// Fails when the file cannot be opened or reading hits a stream error.
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), {});
  return !f.bad();
}

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing before the check makes a failed flush count as a failed write.
  f.close();
  return !f.fail();
}

bool MakeFileFromDescription(const std::string& descPath, const std::string& outPath, std::string& error,
                             const BuildFromDescription& build) {
  std::string text;
  if (!ReadWholeFile(descPath, text)) {
    error = "не удалось прочитать описание " + descPath;
    return false;
  }
  std::vector<uint8_t> bytes;
  // Build errors are prefixed with the description path.
  if (!build(text, bytes, error)) {
    error = descPath + ": " + error;
    return false;
  }
  if (!WriteWholeFile(outPath, bytes.data(), bytes.size())) {
    error = "не удалось записать файл " + outPath;
    return false;
  }
  return true;
}

// Parses the description and writes the image's bytes; sizes of the sections are not used here.
bool MakeChromFile(const std::string& descPath, const std::string& outPath, std::string& error) {
  return MakeFileFromDescription(descPath, outPath, error, [](std::string_view text, std::vector<uint8_t>& bytes,
                                                              std::string& err) {
    ChromDescription d;
    if (!ParseChromDescription(text, d, err)) return false;
    bytes = BuildChromImage(d).bytes;
    return true;
  });
}

}  // namespace vestra::chromsim
