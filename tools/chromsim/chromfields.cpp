/*
 * Holds the name tables for the header, result and calibration records and converts one field
 * element between its bytes and its text. Each FieldInfo carries the element's offset, kind, count
 * and size. SetFieldValue and FieldValueText find element i at offset + i × size and switch on the
 * kind. Callers split a key with SplitFieldKey and look the name up with FindField before setting
 * a value. The order of each table is the order in which the dump prints the fields. Numbers are
 * written with ExactNumberText and read with ParseNumber and ParseInteger, both of which trim
 * blanks first.
 */
#include "tools/chromsim/chromfields.h"

#include <array>
#include <charconv>
#include <cstring>

#include "common/numbertext.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/fixedtext.h"
#include "common/packed.h"
#include "engine/chromstore/chromrecords.h"

namespace vestra::chromsim {

namespace {

// #name spells the member name, so table names always match the struct's members. For an array,
// the element size is the whole member's size divided by n.
#define VESTRA_FIELD(T, name, kind) \
  FieldInfo { #name, offsetof(T, name), kind, 1, sizeof(T::name) }
#define VESTRA_ARRAY(T, name, kind, n) \
  FieldInfo { #name, offsetof(T, name), kind, n, sizeof(T::name) / (n) }

constexpr auto U8 = FieldKind::U8;
constexpr auto I32 = FieldKind::I32;
constexpr auto F64 = FieldKind::F64;
constexpr auto DT = FieldKind::DateTime;
constexpr auto TX = FieldKind::Text;

// The field order here is the order of the dump's header lines.
const FieldInfo kHeader[] = {
    VESTRA_FIELD(INFORM_CHROM, bVersion, U8),
    VESTRA_FIELD(INFORM_CHROM, szSignature, TX),
    VESTRA_FIELD(INFORM_CHROM, iHeaderSize, I32),
    VESTRA_FIELD(INFORM_CHROM, iDetRecSize, I32),
    VESTRA_FIELD(INFORM_CHROM, iCompRecSize, I32),
    VESTRA_FIELD(INFORM_CHROM, iGroupRecSize, I32),
    VESTRA_FIELD(INFORM_CHROM, iProtocolSize, I32),
    VESTRA_FIELD(INFORM_CHROM, bModel, U8),
    VESTRA_ARRAY(INFORM_CHROM, bDetector, U8, kChromDetectors),
    VESTRA_FIELD(INFORM_CHROM, bChannels, U8),
    VESTRA_FIELD(INFORM_CHROM, szTime, TX),
    VESTRA_FIELD(INFORM_CHROM, szDate, TX),
    VESTRA_FIELD(INFORM_CHROM, szCondition4, TX),
    VESTRA_FIELD(INFORM_CHROM, iNumPasport, I32),
    VESTRA_FIELD(INFORM_CHROM, szSample, TX),
    VESTRA_FIELD(INFORM_CHROM, szCondition3, TX),
    VESTRA_FIELD(INFORM_CHROM, szOperator, TX),
    VESTRA_FIELD(INFORM_CHROM, iResultSize, I32),
    VESTRA_ARRAY(INFORM_CHROM, iDetCount, I32, kChromDetectors),
    VESTRA_FIELD(INFORM_CHROM, iCompCount, I32),
    VESTRA_FIELD(INFORM_CHROM, iGroupCount, I32),
    VESTRA_FIELD(INFORM_CHROM, iPoints, I32),
    VESTRA_FIELD(INFORM_CHROM, dtAnalysis, DT),
    VESTRA_FIELD(INFORM_CHROM, iExtraRecSize, I32),
    VESTRA_FIELD(INFORM_CHROM, bExtraTable, U8),
    VESTRA_FIELD(INFORM_CHROM, iLastRecSize, I32),
    VESTRA_FIELD(INFORM_CHROM, iLastCount, I32),
    VESTRA_FIELD(INFORM_CHROM, bReserved3996, U8),
    VESTRA_FIELD(INFORM_CHROM, bGrad, U8),
    VESTRA_FIELD(INFORM_CHROM, bFirstGrad, U8),
    VESTRA_FIELD(INFORM_CHROM, szPlace, TX),
    VESTRA_ARRAY(INFORM_CHROM, bExtraPresent, U8, kChromExtraCount),
    VESTRA_ARRAY(INFORM_CHROM, szExtraName, TX, kChromExtraCount),
    VESTRA_ARRAY(INFORM_CHROM, dExtraConc, F64, kChromExtraCount),
    VESTRA_ARRAY(INFORM_CHROM, dExtraUncert, F64, kChromExtraCount),
    VESTRA_FIELD(INFORM_CHROM, bReserved10823, U8),
    VESTRA_FIELD(INFORM_CHROM, bResultNegative, U8),
    VESTRA_FIELD(INFORM_CHROM, bCalculated, U8),
    VESTRA_FIELD(INFORM_CHROM, szParallel1, TX),
    VESTRA_FIELD(INFORM_CHROM, szParallel2, TX),
    VESTRA_FIELD(INFORM_CHROM, dtSampling, DT),
    VESTRA_FIELD(INFORM_CHROM, iNumPasport7, I32),
};

const FieldInfo kResult[] = {
    VESTRA_FIELD(CHROM_RESULT, iBlockOffset, I32),
    VESTRA_FIELD(CHROM_RESULT, iBlockHeadSize, I32),
    VESTRA_FIELD(CHROM_RESULT, iGroupHeadSize, I32),
    VESTRA_FIELD(CHROM_RESULT, iBlockBodySize, I32),
    VESTRA_FIELD(CHROM_RESULT, iGroupBodySize, I32),
    VESTRA_FIELD(CHROM_RESULT, iPointSize, I32),
    VESTRA_FIELD(CHROM_RESULT, iGroupPointSize, I32),
    VESTRA_FIELD(CHROM_RESULT, iBlockCount, I32),
    VESTRA_FIELD(CHROM_RESULT, bCalcGroup, U8),
    VESTRA_FIELD(CHROM_RESULT, bGasType, U8),
    VESTRA_FIELD(CHROM_RESULT, iMainBlock, I32),
    VESTRA_FIELD(CHROM_RESULT, szMixFile, TX),
};

const FieldInfo kCalibHead[] = {
    VESTRA_FIELD(CHROM_CALIB_HEAD, szName, TX),
    VESTRA_FIELD(CHROM_CALIB_HEAD, bHeight, U8),
    VESTRA_FIELD(CHROM_CALIB_HEAD, bCalibExempt, U8),
    VESTRA_FIELD(CHROM_CALIB_HEAD, bChannel, U8),
};

const FieldInfo kCalibBody[] = {
    VESTRA_FIELD(CHROM_CALIB_BODY, iPointCount, I32),
    VESTRA_ARRAY(CHROM_CALIB_BODY, bChannelValid, U8, kChromChannels),
    VESTRA_ARRAY(CHROM_CALIB_BODY, dCoef, FieldKind::F64Pair, kChromChannels),
};

#undef VESTRA_FIELD
#undef VESTRA_ARRAY

// p points at the element. U8 values must lie in 0..255 and I32 values in the int32 range. Both
// checks run on the long long before narrowing, so "300" for a U8 field is an error rather than a
// wrapped 44.
bool SetInteger(uint8_t* p, FieldKind kind, std::string_view value, std::string& error) {
  long long v = 0;
  if (!ParseInteger(value, v)) {
    error = "не целое число: " + std::string(value);
    return false;
  }
  if (kind == FieldKind::U8) {
    if (v < 0 || v > 255) {
      error = "число вне 0..255: " + std::string(value);
      return false;
    }
    *p = static_cast<uint8_t>(v);
    return true;
  }
  if (v < INT32_MIN || v > INT32_MAX) {
    error = "число вне диапазона 32 бит: " + std::string(value);
    return false;
  }
  StoreAt<int32_t>(p, 0, static_cast<int32_t>(v));
  return true;
}

bool SetDouble(uint8_t* p, std::string_view value, std::string& error) {
  double v = 0;
  if (!ParseNumber(value, v)) {
    error = "не число: " + std::string(value);
    return false;
  }
  StoreAt<double>(p, 0, v);
  return true;
}

}  // namespace

std::span<const FieldInfo> HeaderFields() { return kHeader; }
std::span<const FieldInfo> ResultFields() { return kResult; }
std::span<const FieldInfo> CalibHeadFields() { return kCalibHead; }
std::span<const FieldInfo> CalibBodyFields() { return kCalibBody; }

// Linear search by exact, case-sensitive name; returns nullptr when the name is absent.
const FieldInfo* FindField(std::span<const FieldInfo> table, std::string_view name) {
  for (const FieldInfo& f : table)
    if (name == f.name) return &f;
  return nullptr;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Example: " dCoef[2] " gives name dCoef and index 2, and "bModel" gives index -1. The index must
// be a whole number in 0..1000, the key must end in ']', and an empty name such as "[2]" fails.
bool SplitFieldKey(std::string_view key, std::string& name, int& index) {
  key = Trim(key);
  index = -1;
  std::size_t open = key.find('[');
  if (open == std::string_view::npos) {
    name = std::string(key);
    return !name.empty();
  }
  if (key.back() != ']') return false;
  long long i = 0;
  if (!ParseInteger(key.substr(open + 1, key.size() - open - 2), i) || i < 0 || i > 1000)
    return false;
  name = std::string(key.substr(0, open));
  index = static_cast<int>(i);
  return !name.empty();
}

bool ParseNumber(std::string_view text, double& v) {
  text = Trim(text);
  return !text.empty() && ParseNumberText(std::string(text), v);
}

// from_chars must consume the whole trimmed text, so "12x" and "1,5" fail. A leading '+' is
// rejected, and a value beyond long long fails as out of range.
bool ParseInteger(std::string_view text, long long& v) {
  text = Trim(text);
  const char* b = text.data();
  const char* e = b + text.size();
  auto res = std::from_chars(b, e, v);
  return !text.empty() && res.ec == std::errc() && res.ptr == e;
}

// to_chars without a precision gives the shortest digits that read back exactly. Fixed form is
// used for 0 and for magnitudes in 1e-9..1e15, so 0.1 gives "0,1" while 1e-10 gives "1e-10". NaN
// fails both range tests and takes the general form.
std::string ExactNumberText(double v) {
  char buf[400];
  // Plain digits for the magnitudes of real data, exponent form otherwise.
  double a = v < 0 ? -v : v;
  auto fmt = (a == 0 || (a >= 1e-9 && a < 1e15)) ? std::chars_format::fixed : std::chars_format::general;
  auto res = std::to_chars(buf, buf + sizeof buf, v, fmt);
  std::string t(buf, res.ptr);
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

bool SetFieldValue(void* rec, const FieldInfo& f, int index, std::string_view value,
                   std::string& error) {
  // An index of -1, meaning no [i] in the key, is accepted only for single fields; array fields
  // need an explicit index.
  if (index < 0 && f.count == 1) index = 0;
  if (index < 0 || index >= f.count) {
    error = std::string("поле ") + f.name + ": индекс вне 0.." + std::to_string(f.count - 1);
    return false;
  }
  // Example: bDetector[2] lies at bDetector's offset plus 2 × 1 byte.
  uint8_t* p = static_cast<uint8_t*>(rec) + f.offset + static_cast<std::size_t>(index) * f.size;
  value = Trim(value);
  switch (f.kind) {
    case FieldKind::U8:
    case FieldKind::I32:
      return SetInteger(p, f.kind, value, error);
    case FieldKind::F64:
      return SetDouble(p, value, error);
    case FieldKind::DateTime: {
      double v = 0;
      // A date-time may also be given as its raw day count, which is tried when the date form
      // fails.
      if (!ParseDateTime(std::string(value), v) && !ParseNumber(value, v)) {
        error = "не дата-время dd.MM.yyyy hh:mm:ss: " + std::string(value);
        return false;
      }
      StoreAt<double>(p, 0, v);
      return true;
    }
    case FieldKind::Text: {
      std::string t = Utf8ToCp1251(value);
      // The length check counts Windows-1251 bytes, so a Cyrillic letter counts once even though
      // it takes two bytes in UTF-8.
      if (t.size() > f.size) {
        error = std::string("текст длиннее поля ") + f.name + " (" + std::to_string(f.size) +
                " байт)";
        return false;
      }
      // Zero-filling first clears the rest of any earlier, longer text.
      std::memset(p, 0, f.size);
      std::memcpy(p, t.data(), t.size());
      return true;
    }
    case FieldKind::F64Pair: {
      // Splits at the first ';'. If the second number fails, the first double is already stored
      // and error holds the second one's message.
      std::size_t semi = value.find(';');
      if (semi == std::string_view::npos) {
        error = std::string("поле ") + f.name + ": нужно два числа через \";\"";
        return false;
      }
      return SetDouble(p, value.substr(0, semi), error) &&
             SetDouble(p + 8, value.substr(semi + 1), error);
    }
  }
  return false;
}

// index is not range-checked here, so callers must pass 0..count-1, as DumpFields does.
std::string FieldValueText(const void* rec, const FieldInfo& f, int index) {
  const uint8_t* p =
      static_cast<const uint8_t*>(rec) + f.offset + static_cast<std::size_t>(index) * f.size;
  switch (f.kind) {
    case FieldKind::U8:
      return std::to_string(*p);
    case FieldKind::I32:
      return std::to_string(LoadAt<int32_t>(p, 0));
    case FieldKind::F64:
      return ExactNumberText(LoadAt<double>(p, 0));
    case FieldKind::DateTime:
      return FormatDateTime(LoadAt<double>(p, 0));
    case FieldKind::Text:
      return Cp1251ToUtf8(FieldText(reinterpret_cast<const char*>(p), f.size));
    case FieldKind::F64Pair:
      // Printed as "a; b", the form that SetFieldValue splits at ';'.
      return ExactNumberText(LoadAt<double>(p, 0)) + "; " + ExactNumberText(LoadAt<double>(p, 8));
  }
  return {};
}

}  // namespace vestra::chromsim
