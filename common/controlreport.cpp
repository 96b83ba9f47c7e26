/*
 * Supplies the fixed verdict and message sentences that the control procedures place in their
 * report headers, and reads and writes the header-plus-lines records those procedures leave in a
 * MemoryStream. The sentence functions pick a text by method code and message slot, and return an
 * empty view where that method leaves the slot unused. Readers rewind to offset 0, read the
 * header, check iCountComp against kMaxControlLines and the stream size, then read that many
 * lines. Writers clear the stream and write the header, then the lines, with iCountComp reset from
 * the vector. Acceptability results choose between two line layouts by the header's method code.
 */
#include "common/controlreport.h"

#include "common/methodtexts.h"

namespace vestra {

namespace {

// The sentences are the system's own texts, kept letter for letter
// (including "концентациями" and "приемлимости").
constexpr std::string_view kNoCalibration = "Отсутствует градуировка для компонентов: ";
// Reuses kRangeSentence from methodtexts.h rather than holding a second copy of the text.
constexpr std::string_view kRange = kRangeSentence;
constexpr std::string_view kRangeGco = "Не соответствуют диапазону молярной доли компоненты ГСО: ";
constexpr std::string_view kRangeGradGco =
    "Не соответствуют диапазону градуировки молярной доли компоненты ГСО: ";
constexpr std::string_view kGcoError =
    "Погрешность компонента ГСО не соответствует пределу допускаемой погрешности: ";
constexpr std::string_view kThreeGradChroms =
    "Количество градуировочных хроматограмм не равно трем для компонентов: ";

// Forwards to NoDataSentenceText, so every slot that reports missing data for a method uses the
// same method-specific wording.
std::string_view NoDataSentence(TMethodType method) { return NoDataSentenceText(method); }

// Methods that follow the general slot scheme in GradMessageSentence; mt_76 and mt_15152 are
// handled before this test, and any other method gets no sentences there.
bool IsGradGeneral(TMethodType m) {
  return m == TMethodType::mt_30 || m == TMethodType::mt_36 || m == TMethodType::mt_59 ||
         m == TMethodType::mt_268_13 || m == TMethodType::mt_269_13;
}

// mt_268_13 and mt_269_13 share wording in several slot tables; these are the cases the code calls
// "mvi".
bool Is268or269(TMethodType m) { return m == TMethodType::mt_268_13 || m == TMethodType::mt_269_13; }

template <typename Header, typename Line>
bool ReadResult(MemoryStream& stream, Header& header, std::vector<Line>& lines) {
  // The vector is cleared before any check, so a false return never leaves lines from an earlier
  // read in it.
  lines.clear();
  // Rewinds so that a stream left positioned after a write still reads from its header.
  stream.SetPosition(0);
  if (!stream.ReadRecord(header)) return false;
  const int32_t count = header.iCountComp;
  // The count is checked before resize, so a negative or huge iCountComp cannot drive the
  // allocation.
  if (count < 0 || count > kMaxControlLines) return false;
  // For a GradResult with iCountComp 2, the stream must hold at least 3552 + 2 * 193 = 3938 bytes.
  if (stream.Size() < sizeof(Header) + sizeof(Line) * static_cast<std::size_t>(count)) return false;
  lines.resize(static_cast<std::size_t>(count));
  for (auto& line : lines) stream.ReadRecord(line);
  return true;
}

template <typename Header, typename Line>
void WriteResult(MemoryStream& stream, Header& header, const std::vector<Line>& lines) {
  // iCountComp is derived from the vector, so callers need not keep it in step; this is why the
  // header parameter is not const.
  header.iCountComp = static_cast<int32_t>(lines.size());
  // Clearing first means a result shorter than the previous one leaves no old lines behind.
  stream.Clear();
  stream.WriteRecord(header);
  for (const auto& line : lines) stream.WriteRecord(line);
}

}  // namespace

std::string_view GradVerdict(bool negative) {
  return negative ? "Результат контроля градуировки не удовлетворяет требованиям нормативов"
                  : "Результат контроля градуировки удовлетворяет требованиям нормативов";
}

std::string_view FirstGradVerdict(bool negative) {
  return negative ? "Результат контроля первичной градуировки не удовлетворяет требованиям нормативов"
                  : "Результат контроля первичной градуировки удовлетворяет требованиям нормативов";
}

std::string_view StabGradVerdict(bool negative) {
  return negative
             ? "Результат контроля стабильности градуировки не удовлетворяет требованиям нормативов"
             : "Результат контроля стабильности градуировки удовлетворяет требованиям нормативов";
}

// mt_268_13, mt_269_13 and mt_15152 get the trueness wording; every other method gets the quality
// wording.
std::string_view AccuracyVerdict(TMethodType method, bool negative) {
  if (Is268or269(method) || method == TMethodType::mt_15152) {
    return negative
               ? "Результат контроля правильности измерений не удовлетворяет требованиям нормативов"
               : "Результат контроля правильности измерений удовлетворяет требованиям нормативов";
  }
  return negative ? "Результат контроля качества измерений не удовлетворяет требованиям нормативов"
                  : "Результат контроля качества измерений удовлетворяет требованиям нормативов";
}

std::string_view ControlVerdict(bool negative) {
  return negative
             ? "Результат контроля приемлимости измерений не удовлетворяет требованиям нормативов"
             : "Результат контроля приемлимости измерений удовлетворяет требованиям нормативов";
}

// mt_76 uses slots 0 and 1, mt_15152 uses the same two slots in the other order, and the general
// methods use up to slot 5. For example, mt_59 at slot 1 gives kRangeGco and at slot 3 gives
// nothing, while mt_30 at slot 3 gives the five-points sentence.
std::string_view GradMessageSentence(TMethodType method, int slot) {
  if (method == TMethodType::mt_76) {
    if (slot == 0) return NoDataSentence(method);
    if (slot == 1) return kRange;
    return {};
  }
  if (method == TMethodType::mt_15152) {
    if (slot == 0) return kRangeGradGco;
    if (slot == 1) return NoDataSentence(method);
    return {};
  }
  if (!IsGradGeneral(method)) return {};
  const bool mvi = Is268or269(method);
  switch (slot) {
    case 0: return NoDataSentence(method);
    case 1:
      if (mvi) return kRangeGradGco;
      return method == TMethodType::mt_59 ? kRangeGco : kRange;
    case 2: return kNoCalibration;
    case 3:
      if (mvi) return "Количество градуировочных точек не равно десяти для компонентов: ";
      if (method == TMethodType::mt_59) return {};
      return "Количество градуировочных точек не равно пяти для компонентов: ";
    case 4:
      return mvi ? "Контроль градуировочной характеристики не проводился для компонентов: "
                 : std::string_view{};
    case 5: return mvi ? kGcoError : std::string_view{};
    default: return {};
  }
}

// Only slot 1 depends on the method: it is filled just for mt_268_13 and mt_269_13.
std::string_view FirstGradMessageSentence(TMethodType method, int slot) {
  switch (slot) {
    case 0: return kRangeGradGco;
    case 1: return Is268or269(method) ? NoDataSentence(method) : std::string_view{};
    case 2: return "Количество градуировочных хроматограмм ГСО не равно 5 для компонентов: ";
    case 3: return "Компонент не отградуирован или отградуирован по одному ГСО: ";
    case 4: return kGcoError;
    default: return {};
  }
}

// Has no method parameter and always takes the no-data sentence of mt_15152 for slot 0.
std::string_view StabGradMessageSentence(int slot) {
  switch (slot) {
    case 0: return NoDataSentence(TMethodType::mt_15152);
    case 1: return kNoCalibration;
    case 2: return "Количество градуировочных точек не равно трем для компонентов: ";
    default: return {};
  }
}

// At slot 0, mt_268_13 and mt_269_13 get kGcoError, mt_15152 gets nothing, and the rest get the
// reproducibility sentence. At slot 2, the mvi methods get the not-performed sentence and all
// others get kThreeGradChroms.
std::string_view AccuracyMessageSentence(TMethodType method, int slot) {
  const bool mvi = Is268or269(method);
  const bool m15152 = method == TMethodType::mt_15152;
  switch (slot) {
    case 0:
      if (mvi) return kGcoError;
      if (m15152) return {};
      return "Расхождение между концентациями измерения превышает предел воспроизводимости для "
             "компонентов: ";
    case 1: return kNoCalibration;
    case 2:
      return mvi ? "Контроль правильности измерений не проводился для компонентов: "
                 : kThreeGradChroms;
    case 3: return kRange;
    case 4:
      // These two no-data sentences differ from the general ones: two blanks
      // before "для", and no "для" at all.
      if (method == TMethodType::mt_59) return "Нет данных в Р Газпром 5.9-2010  для компонентов: ";
      if (m15152) return "Нет данных в МИ ФР.1.31.2013.15152 компонентов: ";
      // Only these methods take the general no-data sentence; any other method, for example mt_36,
      // leaves slot 4 empty.
      if (mvi || method == TMethodType::mt_30 || method == TMethodType::mt_76) {
        return NoDataSentence(method);
      }
      return {};
    default: return {};
  }
}

// Differs from AccuracyMessageSentence at slot 0, which is empty here, at slot 2, which is
// kThreeGradChroms for every method, and in the set of methods filled at slot 4.
std::string_view ControlMessageSentence(TMethodType method, int slot) {
  switch (slot) {
    case 1: return kNoCalibration;
    case 2: return kThreeGradChroms;
    case 3: return kRange;
    case 4:
      if (method == TMethodType::mt_30 || method == TMethodType::mt_59 ||
          method == TMethodType::mt_76 || method == TMethodType::mt_15152) {
        return NoDataSentence(method);
      }
      return {};
    default: return {};  // slot 0 is always empty
  }
}

// Takes the raw header byte rather than a TMethodType, so it can be called on bMethodCode
// directly; mt_76 gives 150, any other code gives 103.
std::size_t ControlLineSize(uint8_t method_code) {
  return method_code == static_cast<uint8_t>(TMethodType::mt_76)
             ? sizeof(INFORM_REPORT_CONTROL_76_ONECOMP)
             : sizeof(INFORM_REPORT_CONTROL_ONECOMP);
}

bool ReadGradResult(MemoryStream& stream, GradResult& out) {
  return ReadResult(stream, out.header, out.lines);
}
bool ReadFirstGradResult(MemoryStream& stream, FirstGradResult& out) {
  return ReadResult(stream, out.header, out.lines);
}
bool ReadStabGradResult(MemoryStream& stream, StabGradResult& out) {
  return ReadResult(stream, out.header, out.lines);
}
bool ReadAccuracyResult(MemoryStream& stream, AccuracyResult& out) {
  return ReadResult(stream, out.header, out.lines);
}

// Peeks at the header to learn bMethodCode before choosing a line vector; ReadResult then rewinds
// and reads the header again into out.header. Both vectors are cleared, so after a read only the
// one matching the method holds lines.
bool ReadControlResult(MemoryStream& stream, ControlCorrectResult& out) {
  out.lines.clear();
  out.lines76.clear();
  stream.SetPosition(0);
  INFORM_REPORT_CONTROL peek{};
  if (!stream.ReadRecord(peek)) return false;
  if (peek.bMethodCode == static_cast<uint8_t>(TMethodType::mt_76)) {
    return ReadResult(stream, out.header, out.lines76);
  }
  return ReadResult(stream, out.header, out.lines);
}

void WriteGradResult(MemoryStream& stream, GradResult& result) {
  WriteResult(stream, result.header, result.lines);
}
void WriteFirstGradResult(MemoryStream& stream, FirstGradResult& result) {
  WriteResult(stream, result.header, result.lines);
}
void WriteStabGradResult(MemoryStream& stream, StabGradResult& result) {
  WriteResult(stream, result.header, result.lines);
}
void WriteAccuracyResult(MemoryStream& stream, AccuracyResult& result) {
  WriteResult(stream, result.header, result.lines);
}

// The vector is chosen by result.header.bMethodCode, so the code must be set before writing. If
// the code is mt_76 and only lines is filled, the output is a header with iCountComp 0 and no
// lines.
void WriteControlResult(MemoryStream& stream, ControlCorrectResult& result) {
  if (result.header.bMethodCode == static_cast<uint8_t>(TMethodType::mt_76)) {
    WriteResult(stream, result.header, result.lines76);
  } else {
    WriteResult(stream, result.header, result.lines);
  }
}

}  // namespace vestra
