// Build-time generator of the component reference table.
//
//   comptable_gen ENTRIES.csv DATA.csv DEVIATIONS.csv ROW36.csv ROW268_16.csv CALORIFIC76.csv OUTPUT.cpp
//
// ENTRIES lists the 62 entries (name, formula, row bytes, heavy flag, carbon
// number and where their physical values come from), DATA the tabulated
// physical values of the standard by entry number, DEVIATIONS the values in
// which the table departs from or adds to DATA, ROW36 the Row36 bytes by
// method for methods 6 to 9, ROW268_16 the Row268_16 bytes of method 5,
// CALORIFIC76 the volume-basis calorific values of
// МИ 01.11.76. The output defines vestra::kComponentTable, kRow36Patch,
// kRow268_16Patch and kVolumeCalorific76. Any inconsistency stops the build with a message.
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/cp1251.h"

namespace {

// Physical columns, in the order of component-data.csv after entry and name.
const std::array<const char*, 15> kColumns = {"M",    "Z0",   "s0",   "Hs0",  "Hi0",
                                              "Z15",  "s15",  "Hs15", "Hi15", "Z20",
                                              "s20",  "Hs20", "Hi20", "Hs25", "Hi25"};
using Physical = std::array<double, 15>;

struct Entry {
  int number = -1;
  std::string name, formula;  // UTF-8
  std::array<int, 8> bytes{};  // Row30..Row269, HeavyFlag, CarbonNumber
  std::string source;
  Physical values{};
};

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Splits one CSV line; a field in double quotes may hold commas.
std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      fields.emplace_back();
    else if (c != '\r')
      fields.back().push_back(c);
  }
  return fields;
}

// Data rows of a CSV file: comments (#) and the header line are skipped.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path, std::size_t columns) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool header = true;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    auto fields = SplitCsv(line);
    if (fields.size() != columns)
      Fail(path + ":" + std::to_string(lineNo) + ": expected " + std::to_string(columns) + " fields");
    rows.push_back(std::move(fields));
  }
  return rows;
}

double Number(const std::string& text) {
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) Fail("not a number: '" + text + "'");
  return v;
}

int Integer(const std::string& text, int lo, int hi) {
  int v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || v < lo || v > hi)
    Fail("not an integer in " + std::to_string(lo) + ".." + std::to_string(hi) + ": '" + text + "'");
  return v;
}

int ColumnIndex(const std::string& name) {
  for (std::size_t i = 0; i < kColumns.size(); ++i)
    if (name == kColumns[i]) return static_cast<int>(i);
  Fail("unknown field '" + name + "'");
}

std::vector<Entry> LoadEntries(const std::string& entriesPath, const std::string& dataPath,
                               const std::string& deviationsPath) {
  std::map<int, std::pair<std::string, Physical>> data;
  for (const auto& row : ReadCsv(dataPath, 2 + kColumns.size())) {
    Physical p{};
    for (std::size_t i = 0; i < kColumns.size(); ++i) p[i] = Number(row[2 + i]);
    data[Integer(row[0], 0, 61)] = {row[1], p};
  }
  std::vector<Entry> entries;
  for (const auto& row : ReadCsv(entriesPath, 12)) {
    Entry e;
    e.number = Integer(row[0], 0, 61);
    if (e.number != static_cast<int>(entries.size())) Fail("entries out of order at " + row[0]);
    e.name = row[1];
    e.formula = row[2];
    for (int i = 0; i < 8; ++i) e.bytes[static_cast<std::size_t>(i)] = Integer(row[3 + i], 0, 255);
    e.source = row[11];
    if (e.source == "std") {
      auto it = data.find(e.number);
      if (it == data.end()) Fail("no tabulated data for entry " + row[0]);
      if (it->second.first != e.name) Fail("entry " + row[0] + ": name differs from the data file");
      e.values = it->second.second;
    } else if (e.source.rfind("copy ", 0) == 0) {
      int from = Integer(e.source.substr(5), 0, e.number - 1);
      const Entry& src = entries[static_cast<std::size_t>(from)];
      if (src.formula != e.formula) Fail("entry " + row[0] + ": formula differs from its source");
      e.values = src.values;
    } else if (e.source != "own") {
      Fail("entry " + row[0] + ": unknown data source '" + e.source + "'");
    }
    entries.push_back(e);
  }
  if (entries.size() != 62) Fail("the table needs 62 entries");
  for (const auto& row : ReadCsv(deviationsPath, 3)) {
    Entry& e = entries[static_cast<std::size_t>(Integer(row[0], 0, 61))];
    if (e.source.rfind("copy ", 0) == 0) Fail("entry " + row[0] + " copies another entry");
    e.values[static_cast<std::size_t>(ColumnIndex(row[1]))] = Number(row[2]);
  }
  return entries;
}

// A C string literal of Windows-1251 bytes; bytes outside printable ASCII
// as three-digit octal escapes, which never swallow a following character.
std::string Literal(const std::string& utf8, std::size_t maxLength) {
  std::string bytes = vestra::Utf8ToCp1251(utf8);
  if (bytes.size() > maxLength) Fail("'" + utf8 + "' is longer than " + std::to_string(maxLength));
  if (bytes.find('?') != std::string::npos) Fail("'" + utf8 + "' has no Windows-1251 form");
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
    }
  }
  return out + "\"";
}

std::string Double(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string t(buf, res.ptr);
  if (t.find_first_of(".e") == std::string::npos) t += ".0";
  return t;
}

// The entry number of a row of ROW36 or CALORIFIC76, checked against the
// entry's name, each entry at most once.
int NamedEntry(const std::vector<Entry>& entries, const std::vector<std::string>& row,
               std::vector<bool>& seen) {
  const int number = Integer(row[0], 0, static_cast<int>(entries.size()) - 1);
  if (entries[static_cast<std::size_t>(number)].name != row[1])
    Fail("entry " + row[0] + " is '" + entries[static_cast<std::size_t>(number)].name + "', not '" +
         row[1] + "'");
  if (seen[static_cast<std::size_t>(number)]) Fail("entry " + row[0] + " is listed twice");
  seen[static_cast<std::size_t>(number)] = true;
  return number;
}

// A constant array of the rows of a per-entry data file: `declaration` =
// the array's definition up to "=", each row written by `rowText` from its
// entry number and fields, then a static_assert that the array's declared
// count is the number of rows in the file.
template <typename RowText>
std::string GenerateEntryTable(const std::vector<Entry>& entries, const std::string& path,
                               std::size_t columns, const std::string& declaration,
                               const std::string& count, RowText rowText) {
  std::ostringstream out;
  std::vector<bool> seen(entries.size());
  const auto rows = ReadCsv(path, columns);
  out << declaration << " = {\n";
  for (const auto& row : rows)
    out << "    {" << rowText(NamedEntry(entries, row, seen), row) << "},  // " << row[1] << "\n";
  out << "};\nstatic_assert(" << count << " == " << rows.size() << ", \""
      << std::filesystem::path(path).filename().string() << " lists another number of entries\");\n\n";
  return out.str();
}

// Row36 by method (6, 7, 8, 9); "-" keeps the stored byte.
std::string GenerateRow36Patch(const std::vector<Entry>& entries, const std::string& path) {
  return GenerateEntryTable(entries, path, 6, "const Row36Patch kRow36Patch[kRow36PatchCount]",
                            "kRow36PatchCount", [](int number, const std::vector<std::string>& row) {
                              std::string text = std::to_string(number) + ", {";
                              for (std::size_t m = 0; m < 4; ++m) {
                                const std::string& cell = row[2 + m];
                                text += (m ? ", " : "");
                                text += cell == "-" ? std::string("kRow36Keep")
                                                    : std::to_string(Integer(cell, 0, 255));
                              }
                              return text + "}";
                            });
}

// Row268_16 of method 5.
std::string GenerateRow268_16Patch(const std::vector<Entry>& entries, const std::string& path) {
  return GenerateEntryTable(entries, path, 3, "const RowPatch kRow268_16Patch[kRow268_16PatchCount]",
                            "kRow268_16PatchCount", [](int number, const std::vector<std::string>& row) {
                              return std::to_string(number) + ", " + std::to_string(Integer(row[2], 0, 255));
                            });
}

// The volume-basis calorific values of МИ 01.11.76 (MJ/m3).
std::string GenerateCalorific76(const std::vector<Entry>& entries, const std::string& path) {
  return GenerateEntryTable(entries, path, 4,
                            "const VolumeCalorific kVolumeCalorific76[kVolumeCalorific76Count]",
                            "kVolumeCalorific76Count", [](int number, const std::vector<std::string>& row) {
                              return std::to_string(number) + ", " + Double(Number(row[2])) + ", " +
                                     Double(Number(row[3]));
                            });
}

std::string Generate(const std::vector<Entry>& entries, const std::string& row36Path,
                     const std::string& row268_16Path, const std::string& calorific76Path) {
  std::ostringstream out;
  out << "// Generated at build time by comptable_gen from calclib/data/*.csv. Do not edit.\n"
         "#include \"calclib/core/comptable.h\"\n\nnamespace vestra {\n\n"
         "const TYPE_COMP_PROPERTY kComponentTable[kLibCount] = {\n";
  for (const Entry& e : entries) {
    const Physical& v = e.values;
    out << "    // " << e.number << " " << e.name << "\n    {" << Literal(e.name, 24) << ", "
        << Literal(e.formula, 9) << ", " << Double(v[0]) << ",\n     {";
    for (int t = 0; t < 3; ++t) {
      std::size_t base = 1 + 4 * static_cast<std::size_t>(t);
      out << (t ? ", " : "") << "{" << Double(v[base]) << ", " << Double(v[base + 1]) << ", "
          << Double(v[base + 2]) << ", " << Double(v[base + 3]) << "}";
    }
    out << "},\n     " << Double(v[13]) << ", " << Double(v[14]);
    for (int b : e.bytes) out << ", " << b;
    out << "},\n";
  }
  out << "};\n\nstatic_assert(sizeof(kComponentTable) == kCompTableBytes);\n\n";
  out << GenerateRow36Patch(entries, row36Path) << GenerateRow268_16Patch(entries, row268_16Path)
      << GenerateCalorific76(entries, calorific76Path);
  out << "}  // namespace vestra\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: comptable_gen ENTRIES.csv DATA.csv DEVIATIONS.csv ROW36.csv ROW268_16.csv "
                 "CALORIFIC76.csv OUTPUT.cpp\n");
    return 2;
  }
  const char* output = argv[7];
  try {
    std::string text = Generate(LoadEntries(argv[1], argv[2], argv[3]), argv[4], argv[5], argv[6]);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) Fail(std::string("cannot write ") + output);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "comptable_gen: %s\n", ex.what());
    std::remove(output);
    return 1;
  }
  return 0;
}
