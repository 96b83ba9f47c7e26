/*
 * Builds gas-mixture files from a small text description and dumps them back. ParseMixDescription
 * fills a MixDescription from [header] name=value lines, set through kMixHeader and SetFieldValue,
 * and from [components] lines of name; concentration; optional error. BuildMixImage writes the
 * header bytes followed by one record per component. MakeMixFile chains the parser and the builder
 * through MakeFileFromDescription. DumpMixFile prints a file as header lines and component lines
 * in the form the parser reads.
 */
#include "tools/chromsim/grdfile.h"

#include <algorithm>
#include <cstring>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra::chromsim {

namespace {

#define VESTRA_MIX_FIELD(name, kind) \
  FieldInfo { #name, offsetof(MIX_FILE_HEADER, name), kind, 1, sizeof(MIX_FILE_HEADER::name) }

const FieldInfo kMixHeader[] = {
    VESTRA_MIX_FIELD(bVersion, FieldKind::U8),     VESTRA_MIX_FIELD(szSignature, FieldKind::Text),
    VESTRA_MIX_FIELD(iRecOffset, FieldKind::I32),  VESTRA_MIX_FIELD(iRecSize, FieldKind::I32),
    VESTRA_MIX_FIELD(szMixName, FieldKind::Text),  VESTRA_MIX_FIELD(szComment, FieldKind::Text),
    VESTRA_MIX_FIELD(iMixCount, FieldKind::I32),   VESTRA_MIX_FIELD(bUnit, FieldKind::U8),
};

#undef VESTRA_MIX_FIELD

// Example: "N2; 78,08; 0,1" gives three trimmed parts. A trailing ';' adds an empty last part,
// which ComponentLine then rejects as a number.
std::vector<std::string_view> SplitList(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t semi = s.find(';');
    parts.push_back(Trim(s.substr(0, semi)));
    if (semi == std::string_view::npos) return parts;
    s.remove_prefix(semi + 1);
  }
}

// error carries the 1-based line number of the description.
bool Fail(std::string& error, int line, const std::string& what) {
  error = "строка " + std::to_string(line) + ": " + what;
  return false;
}

bool HeaderLine(std::string_view line, MixDescription& d, std::string& what) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    what = "нужна запись имя=значение";
    return false;
  }
  const std::string key(Trim(line.substr(0, eq)));
  const std::string_view value = Trim(line.substr(eq + 1));
  // file_size is not a header member. It sets the length of the built file, from 0 to INT32_MAX,
  // and is not recorded in headerGiven.
  if (key == "file_size") {
    long long n = 0;
    if (!ParseInteger(value, n) || n < 0 || n > INT32_MAX) {
      what = "file_size: размер файла";
      return false;
    }
    d.fileSize = n;
    return true;
  }
  const FieldInfo* f = FindField(MixHeaderFields(), key);
  if (!f) {
    what = "неизвестное поле заголовка " + key;
    return false;
  }
  // Index -1 works here because every mix header field is a single field.
  if (!SetFieldValue(&d.header, *f, -1, value, what)) return false;
  d.headerGiven.insert(key);
  return true;
}

bool ComponentLine(std::string_view line, MixDescription& d, std::string& what) {
  std::vector<std::string_view> v = SplitList(line);
  MixComponent c;
  if (v.size() < 2 || v.size() > 3 || v[0].empty() || !ParseNumber(v[1], c.conc) ||
      (v.size() > 2 && !ParseNumber(v[2], c.error))) {
    what = "компонент: имя; концентрация; [погрешность]";
    return false;
  }
  c.name = Utf8ToCp1251(v[0]);
  // The limit is checked in Windows-1251 bytes. A name exactly the field's size is stored without
  // a terminator.
  if (c.name.size() > sizeof(MIX_FILE_RECORD::szName)) {
    what = "имя компонента длиннее поля";
    return false;
  }
  d.comps.push_back(c);
  return true;
}

}  // namespace

// Defaults place the records at kMixFileHeaderSize, kMixFileRecordSize apart. iMixCount is left
// for ParseMixDescription to fill.
MixDescription::MixDescription() : header{} {
  header.bVersion = 10;
  SetFieldText(header.szSignature, "Corvanix V");
  header.iRecOffset = kMixFileHeaderSize;
  header.iRecSize = kMixFileRecordSize;
  header.bUnit = 15;  // "% мол."
}

std::span<const FieldInfo> MixHeaderFields() { return kMixHeader; }

bool ParseMixDescription(std::string_view text, MixDescription& out, std::string& error) {
  // out is reset first, so nothing from an earlier call survives. Lines before any section heading
  // belong to the header.
  out = MixDescription{};
  bool inComponents = false;
  int lineNo = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++lineNo;
    // A CRLF line loses its CR here and is trimmed again, because blanks may stand before the CR.
    if (!line.empty() && line.back() == '\r') line = Trim(line.substr(0, line.size() - 1));
    if (line.empty() || line.front() == '#') continue;
    std::string what;
    if (line == "[header]" || line == "[components]") {
      inComponents = line == "[components]";
      continue;
    }
    if (line.front() == '[') return Fail(error, lineNo, "неизвестный раздел " + std::string(line));
    const bool ok = inComponents ? ComponentLine(line, out, what) : HeaderLine(line, out, what);
    if (!ok) return Fail(error, lineNo, what);
  }
  // iMixCount follows the number of component lines unless the header sets it, so a description
  // can give a count that disagrees with its records.
  if (!out.headerGiven.contains("iMixCount")) out.header.iMixCount = static_cast<int32_t>(out.comps.size());
  return true;
}

std::vector<uint8_t> BuildMixImage(const MixDescription& d) {
  std::vector<uint8_t> bytes(sizeof(MIX_FILE_HEADER));
  std::memcpy(bytes.data(), &d.header, sizeof d.header);
  // Records lie where the header says; an offset or size that cannot hold
  // them places them right behind the header, one record layout apart.
  const int32_t offset = d.header.iRecOffset;
  const int32_t size = d.header.iRecSize;
  // Example: with iRecOffset 100 and an iRecSize of 60 that is at least kMixFileRecordSize, record
  // i starts at 100 + 60 × i.
  const std::size_t base = offset >= 0 ? static_cast<std::size_t>(offset) : sizeof(MIX_FILE_HEADER);
  const std::size_t step = size >= kMixFileRecordSize ? static_cast<std::size_t>(size) : sizeof(MIX_FILE_RECORD);
  for (std::size_t i = 0; i < d.comps.size(); ++i) {
    MIX_FILE_RECORD r{};
    // A name may fill its whole field without a terminator.
    std::memcpy(r.szName, d.comps[i].name.data(), std::min(d.comps[i].name.size(), sizeof r.szName));
    r.dConc = d.comps[i].conc;
    r.dError = d.comps[i].error;
    const std::size_t at = base + i * step;
    // The image grows by whole steps, so gaps between records and the bytes after each record are
    // zero. An offset below the header size lets records overwrite header bytes.
    if (bytes.size() < at + step) bytes.resize(at + step, 0);
    std::memcpy(bytes.data() + at, &r, sizeof r);
  }
  // file_size is applied last, cutting off or zero-padding whatever the records produced.
  if (d.fileSize >= 0) bytes.resize(static_cast<std::size_t>(d.fileSize), 0);
  return bytes;
}

bool MakeMixFile(const std::string& descPath, const std::string& outPath, std::string& error) {
  return MakeFileFromDescription(descPath, outPath, error, [](std::string_view text, std::vector<uint8_t>& bytes,
                                                              std::string& err) {
    MixDescription d;
    if (!ParseMixDescription(text, d, err)) return false;
    bytes = BuildMixImage(d);
    return true;
  });
}

bool DumpMixFile(const std::string& path, std::ostream& out, std::string& error) {
  std::string file;
  if (!ReadWholeFile(path, file)) {
    error = "не удалось прочитать файл " + path;
    return false;
  }
  if (file.size() < sizeof(MIX_FILE_HEADER)) {
    error = "файл короче заголовка газовой смеси: " + path;
    return false;
  }
  MIX_FILE_HEADER h;
  std::memcpy(&h, file.data(), sizeof h);
  for (const FieldInfo& f : MixHeaderFields()) out << f.name << '=' << FieldValueText(&h, f, 0) << '\n';
  out << "[components]\n";
  // The count is capped at kMixFileMaxRecords, and a negative iMixCount prints no records.
  const int64_t count = std::min<int64_t>(h.iMixCount, kMixFileMaxRecords);
  for (int64_t n = 0; n < count; ++n) {
    // 64-bit arithmetic keeps offset + n × size from overflowing. The first record that does not
    // lie wholly inside the file ends the list with a comment line.
    const int64_t at = int64_t{h.iRecOffset} + n * int64_t{h.iRecSize};
    if (at < 0 || at + kMixFileRecordSize > static_cast<int64_t>(file.size())) {
      out << "# запись " << n << " лежит вне файла\n";
      break;
    }
    MIX_FILE_RECORD r;
    std::memcpy(&r, file.data() + at, sizeof r);
    out << Cp1251ToUtf8(FieldText(r.szName)) << "; " << ExactNumberText(r.dConc) << "; "
        << ExactNumberText(r.dError) << '\n';
  }
  return true;
}

}  // namespace vestra::chromsim
