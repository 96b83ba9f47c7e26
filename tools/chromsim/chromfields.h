// Named fields of the chromatogram records, one table per record: the
// description parser sets fields by these names and the dump prints them, so
// both spell every field the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vestra::chromsim {

enum class FieldKind : uint8_t {
  U8,
  I32,
  F64,
  DateTime,  // F64 day count shown as dd.MM.yyyy hh:mm:ss
  Text,      // Windows-1251 char[size], shown in UTF-8
  F64Pair,   // double[2] shown as "a; b"
};

struct FieldInfo {
  const char* name;
  std::size_t offset;  // of element 0 within its record
  FieldKind kind;
  int count;           // array elements; 1 for a single field
  std::size_t size;    // bytes of one element
};

std::span<const FieldInfo> HeaderFields();      // INFORM_CHROM
std::span<const FieldInfo> ResultFields();      // CHROM_RESULT
std::span<const FieldInfo> CalibHeadFields();   // CHROM_CALIB_HEAD
std::span<const FieldInfo> CalibBodyFields();   // CHROM_CALIB_BODY

const FieldInfo* FindField(std::span<const FieldInfo> table, std::string_view name);

// Splits "name" or "name[i]" into its name and index (-1 without index).
bool SplitFieldKey(std::string_view key, std::string& name, int& index);

// Sets element `index` of field `f` of the record at `rec` from its text
// (UTF-8; numbers with "," or "."; date-times dd.MM.yyyy[ hh:mm[:ss]]).
// A text may fill its whole field without a terminator; a longer one is an
// error. On error `error` holds a Russian message.
bool SetFieldValue(void* rec, const FieldInfo& f, int index, std::string_view value,
                   std::string& error);

// The text of element `index` of field `f` (UTF-8).
std::string FieldValueText(const void* rec, const FieldInfo& f, int index);

// The shortest text that reads back as the same double, with "," as
// decimal separator.
std::string ExactNumberText(double v);
bool ParseNumber(std::string_view text, double& v);
bool ParseInteger(std::string_view text, long long& v);

// Trims blanks and tabs at both ends.
std::string_view Trim(std::string_view s);

}  // namespace vestra::chromsim
