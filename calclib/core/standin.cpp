/*
 * Writes the results of operations that are not carried here, with every value cell set to the
 * no-value text. The control operations share WriteStandIn, which takes one lambda to blank a
 * line's cells and one to store the not-available message and negative verdict before the header
 * replaces its placeholder. The calculation builds its stream by hand: lines through
 * WriteCalcLine, CalcParamPairs blocks of blanked properties, then the header read back, given its
 * message and written again.
 */
#include "calclib/core/standin.h"

#include "common/calcreport.h"
#include "common/controlreport.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/resultcells.h"

namespace vestra {

namespace {

// Sets every listed 15-byte cell of a line to " -".
template <typename Line, typename... Cells>
void SetNoValue(Line& line, Cells... cells) {
  (SetFieldText(line.*cells, kNoValueText), ...);
}

// The frame shared by the control stand-ins: header placeholder, one line
// per component (its name, then `fillLine` sets its cells), then the
// not-available message in the header's first slot and the negative verdict
// (`finishHeader`), and the header written over the placeholder.
template <typename Header, typename Line, typename FillLine, typename FinishHeader>
void WriteStandIn(TYPE_DATA_ALL_DLL* work, TMethodType code, FillLine fillLine,
                  FinishHeader finishHeader) {
  // Without a work record or an output stream nothing is written.
  if (work == nullptr || work->StreamOut == nullptr) return;
  MemoryStream& out = *work->StreamOut;
  AnalysisInput input(*work);
  const int lines = input.LineCount(false);
  Header header;
  // Each line gets its component name before fillLine blanks its value cells.
  WriteResultLines<Line>(out, header, code, lines, [&](int i, Line& line) {
    SetFieldText(line.szNameComp, input.LineName(i));
    fillLine(line);
  });
  // The header is finished only after every line is written, then FinishResult puts it over the
  // placeholder.
  finishHeader(header);
  FinishResult(out, header);
}

void StoreNotAvailable(char (&slot)[kMessageSlotSize], LibOperation op, TMethodType code) {
  MessageText message(NotAvailableSentence(op, code));
  message.Fail();
  message.StoreInto(slot);
}

}  // namespace

std::string NotAvailableSentence(LibOperation op, TMethodType code) {
  // An op outside the switch leaves the operation word empty, so the sentence starts at " по".
  const char* what = "";
  switch (op) {
    case LibOperation::Calc: what = "Расчет"; break;
    case LibOperation::Grad: what = "Контроль градуировки"; break;
    case LibOperation::Accuracy:
      // For МИ 268-16 the accuracy operation is named trueness control; every other method calls
      // it quality control.
      what = code == TMethodType::mt_268_16 ? "Контроль правильности измерений"
                                             : "Контроль качества измерений";
      break;
    case LibOperation::Correct: what = "Контроль приемлемости измерений"; break;
    case LibOperation::FirstGrad: what = "Контроль первичной градуировки"; break;
    case LibOperation::StabGrad: what = "Контроль стабильности градуировки"; break;
  }
  return W(what) + W(" по ") + MethodDesignation(code) + W(" недоступен в данной установке");
}

// The calculation stream has its own layout of header, calc lines and property pairs, so it does
// not go through WriteStandIn.
void StandInCalc(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  if (work == nullptr || work->StreamOut == nullptr) return;
  MemoryStream& out = *work->StreamOut;
  const auto methodCode = static_cast<uint8_t>(code);
  AnalysisInput input(*work);
  const int lines = input.LineCount(false);
  BeginCalcStream(out, methodCode, lines);
  using L = INFORM_REPORT_CALC_ONECOMP;
  for (int i = 0; i < lines; ++i) {
    // Value-initialised, so any cell not set below stays zeroed.
    L line{};
    SetFieldText(line.Calc_szNameComp, input.LineName(i));
    SetNoValue(line, &L::Calc_szConcBegin1, &L::Calc_szConcBegin2, &L::Calc_szConc,
               &L::Calc_szExpandError, &L::Calc_szDivergence, &L::Calc_szNormDivergence,
               &L::Calc_szConcMol, &L::Calc_szConcVol, &L::Calc_szConcMas);
    WriteCalcLine(out, methodCode, i, line);
  }
  // One pair of blocks with every cell " -" is written CalcParamPairs times, so all pairs read
  // alike.
  INFORM_REPORT_PARAM param{};
  INFORM_REPORT_PARAM_KCAL kcal{};
  SetParamCellsNoValue(param, kcal);
  for (int pair = 0; pair < CalcParamPairs(methodCode); ++pair) {
    WriteCalcParams(out, methodCode, lines, pair, param, kcal);
  }
  INFORM_REPORT_CALC header{};
  // The header is read back from the stream, so what BeginCalcStream wrote stays and only the
  // first message slot changes before it is rewritten.
  ReadCalcHeader(out, header);
  StoreNotAvailable(header.szCalcMessage[0], LibOperation::Calc, code);
  WriteCalcHeader(out, header);
}

void StandInGrad(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  using L = INFORM_REPORT_GRAD_ONECOMP;
  WriteStandIn<INFORM_REPORT_GRAD, L>(
      work, code,
      [](L& l) {
        SetNoValue(l, &L::szCoef1, &L::szCoef2, &L::szCoef3, &L::szConcMiddle, &L::szConcSKO,
                   &L::szConcRelSKO, &L::szNorm, &L::szConcMol, &L::szConcMolGCO,
                   &L::szRangeConcMol, &L::szNormConcMol);
      },
      [code](INFORM_REPORT_GRAD& h) {
        StoreNotAvailable(h.szMessage[0], LibOperation::Grad, code);
        // The last argument is the negative flag, passed true together with the negative verdict
        // text.
        SetVerdict(h, GradVerdict(true), true);
      });
}

void StandInAccuracy(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  using L = INFORM_REPORT_ACCURACY_ONECOMP;
  // МИ 268-16 controls trueness, as the other natural-gas methods do.
  const TMethodType verdictMethod =
      code == TMethodType::mt_268_16 ? TMethodType::mt_268_13 : code;
  // The message keeps the library's own code, so it names МИ 268-16, while the verdict text is
  // that of МИ 268-13.
  WriteStandIn<INFORM_REPORT_ACCURACY, L>(
      work, code,
      [](L& l) {
        SetNoValue(l, &L::szConcBegin1, &L::szConcBegin2, &L::szConc, &L::szControlConc,
                   &L::szDivergence, &L::szNormDivergence);
      },
      [code, verdictMethod](INFORM_REPORT_ACCURACY& h) {
        StoreNotAvailable(h.szMessage[0], LibOperation::Accuracy, code);
        SetVerdict(h, AccuracyVerdict(verdictMethod, true), true);
      });
}

void StandInCorrect(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  using L = INFORM_REPORT_CONTROL_ONECOMP;
  WriteStandIn<INFORM_REPORT_CONTROL, L>(
      work, code,
      [](L& l) {
        // Acceptability control blanks only the two analyses and the divergence with its norm.
        SetNoValue(l, &L::szConcBegin1, &L::szConcBegin2, &L::szDivergence,
                   &L::szNormDivergence);
      },
      [code](INFORM_REPORT_CONTROL& h) {
        StoreNotAvailable(h.szMessage[0], LibOperation::Correct, code);
        SetVerdict(h, ControlVerdict(true), true);
      });
}

void StandInFirstGrad(TYPE_DATA_ALL_DLL* work, TMethodType code) {
  using L = INFORM_REPORT_FIRSTGRAD_ONECOMP;
  WriteStandIn<INFORM_REPORT_FIRSTGRAD, L>(
      work, code,
      [](L& l) {
        SetNoValue(l, &L::szRelSKO1, &L::szRelSKO2, &L::szNormRelSKO1, &L::szNormRelSKO2,
                   &L::szRangeConcMol1, &L::szRangeConcMol2, &L::szNormConcMol1,
                   &L::szNormConcMol2);
      },
      [code](INFORM_REPORT_FIRSTGRAD& h) {
        StoreNotAvailable(h.szMessage[0], LibOperation::FirstGrad, code);
        SetVerdict(h, FirstGradVerdict(true), true);
      });
}

}  // namespace vestra
