// The one interface through which the engine reaches the shell: the result
// lists and their out-of-norm flags, the captions of the chromatogram lists,
// the message box, the report streams and the protocol stream. The window
// run implements ShellPort with its widgets, the headless automatic run uses
// the null port, tests use a fake (tests/support/fakeshellport.h).
//
// Texts crossing the port are Windows-1251, except the chromatogram list
// captions, which hold file names as they are on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/memstream.h"

namespace vestra {

// The result lists of the main window (LMDListBox_Comp, LMDListBox_ParamGas,
// LMDListBox_Grad, LMDListBox_Accuracy, LMDListBox_Control,
// LMDListBox_StabGrad).
enum class ResultList : uint8_t { Comp, ParamGas, Grad, Accuracy, Control, StabGrad };

// The chromatogram lists of the tabs (ListView_ChromCalc, ListView_ChromGrad,
// ListView_Accuracy, ListView_Control, ListView_ChromStabGrad).
enum class ChromList : uint8_t { Calc, Grad, Accuracy, Control, StabGrad };

enum class MessageIcon : uint8_t { Error, Warning, Information };

// Out-of-norm flags of the result lists: flag i of a row belongs to item i of
// the row's list; 1 draws that item's cell of the row's column red.
constexpr int kResultFlagRows = 18;
constexpr int kResultFlagLines = 100;
extern uint8_t ResultFlags[kResultFlagRows][kResultFlagLines];

// The rows of ResultFlags.
constexpr int bFlagCompConc = 0;             // composition list, column 1
constexpr int bFlagCompDivergence = 1;       // composition list, column 3
constexpr int bFlagParamGas = 2;             // property list, column 3 (never set)
constexpr int bFlagGradRelSKO = 3;           // calibration list, first marked column
constexpr int bFlagGradRangeArea = 4;        // calibration list, first marked column
constexpr int bFlagGradMolRange = 5;         // calibration list, second marked column
constexpr int bFlagAccuracyConc = 6;         // quality list, column 1
constexpr int bFlagAccuracyControlConc = 7;  // quality list, column 2
constexpr int bFlagAccuracyDivergence = 8;   // quality list, column 3
constexpr int bFlagControlConc1 = 9;         // acceptability list, column 1
constexpr int bFlagControlConc2 = 10;        // acceptability list, column 2
constexpr int bFlagControlDivergence = 11;   // acceptability list, column 3
constexpr int bFlagControlDivergence76 = 12; // acceptability list, column 7 (method 8)
constexpr int bFlagFirstGradRelSKO1 = 13;    // first calibration, column 1
constexpr int bFlagFirstGradRelSKO2 = 14;    // first calibration, column 3
constexpr int bFlagFirstGradMolRange1 = 15;  // first calibration, column 5
constexpr int bFlagFirstGradMolRange2 = 16;  // first calibration, column 7
constexpr int bFlagStabGradRange = 17;       // stability list, column 3

// Clears rows first..last (inclusive) of ResultFlags.
void ClearResultFlags(int firstRow, int lastRow);
// Sets one flag; a row or line outside the array is ignored (a list marks
// at most 100 items).
void SetResultFlag(int row, int line, uint8_t value);

// Report streams: each driver replaces the content of its operation's stream
// with its whole output stream; the report hand-over sends them.
extern MemoryStream CalcReportStream;
extern MemoryStream GradReportStream;
extern MemoryStream AccuracyReportStream;
extern MemoryStream ControlReportStream;
extern MemoryStream FirstGradReportStream;
extern MemoryStream StabGradReportStream;

// Receives the RTF text of a protocol before at most 15000 bytes of it are
// written into a chromatogram.
extern MemoryStream ProtocolStream;

class ShellPort {
 public:
  virtual ~ShellPort() = default;
  // Removes every item of a result list.
  virtual void ClearList(ResultList list) = 0;
  // Appends one item: fields joined by "; ", field 0 a blank and a name.
  virtual void AddListItem(ResultList list, const std::string& item) = 0;
  // Number of items of a chromatogram list.
  virtual int ChromListCount(ChromList list) = 0;
  // Caption of item `index`: one marker character and the file name; empty
  // when the list has no such item.
  virtual std::string ChromListCaption(ChromList list, int index) = 0;
  // The application's modal message box.
  virtual void ShowMessage(const std::string& text, const std::string& caption,
                           MessageIcon icon) = 0;
};

// The port of the headless run: lists stay empty, messages go nowhere.
class NullShellPort final : public ShellPort {
 public:
  void ClearList(ResultList) override {}
  void AddListItem(ResultList, const std::string&) override {}
  int ChromListCount(ChromList) override { return 0; }
  std::string ChromListCaption(ChromList, int) override { return {}; }
  void ShowMessage(const std::string&, const std::string&, MessageIcon) override {}
};

// The installed port (the null port until one is installed).
ShellPort& Shell();
// Installs `port`; null reinstalls the null port. The caller keeps ownership.
void SetShellPort(ShellPort* port);

// Shows a failure with the caption "Ошибка" and the error icon; does nothing
// in an automatic run, which never shows a message box.
void ShowErrorMessage(std::string_view text);

}  // namespace vestra
