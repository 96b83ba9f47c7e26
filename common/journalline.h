// The line format of the event journal, shared by the main program that
// writes it and the tools that read it back: the event, the scrambling of a
// line, its number and date texts, and the listing of journal files. The
// journal viewer outside this system reads the same lines, so the format is
// fixed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

struct TChromEvent {
  double EventTime = 0;   // day count; the line keeps only the time of day
  double Value = 0;
  int32_t Busy = 0;
  int32_t Kind = 0;
  int32_t Device = 0;     // instrument + 1 (1..8): the folder Journal<Device>
  std::string Text;       // Windows-1251
  uint8_t Flag = 0;
};

// The scrambling of a journal line: a fixed one-to-one substitution of the
// codes 32..255 within 32..255; codes below 32 stay.
void EncodeLogStr(std::string& text);
void DecodeLogStr(std::string& text);

// Numbers of the journal line: "," is the decimal separator of the system.
void MyReplaceStr(std::string& text);
int32_t SafeStrToInt(std::string_view text);
double SafeStrToFloat(std::string_view text);
// A number as a general floating-point text of 7 significant digits.
std::string FormatLogNumber(double value);
// Splits at `separator`; empty parts are kept only when asked; the rest after
// the last separator is added when it is not empty.
void StrToStrings(std::string_view text, char separator, std::vector<std::string>& list,
                  bool keepEmpty);
// "D-M-Y" -> that date; fewer than three parts: now; no valid date: 0.
double DecodeEventDate(std::string_view text);
// The time field of a line; 0 becomes today at 00:00.
double DecodeEventTime(std::string_view text);
// Whether `line`, one line of a journal file without its CR LF, is whole as
// the writer writes it: decoded, five fields each followed by a TAB (the text
// holds none) and nothing after the fifth, the time and the value number
// texts, the busy flag and the kind integers. A line cut short (a run killed
// while it wrote, a full disk), one that another line continues, and an
// empty line are not.
bool IsWholeLogLine(std::string_view line);
// Reads one line of a journal file (without its CR LF) into `event`: a line
// of five or more fields gives its first five (a number that is no number
// reads as 0, a time of 0 as today at 00:00); a shorter line leaves the event
// unchanged and gives false. Whether a line is whole is the readers' test
// (IsWholeLogLine, WholeLogLines), not this one's.
bool GetDecodedEvent(std::string_view line, TChromEvent& event);
// The whole lines of a journal file's content, in order, without their
// CR LF: a line that is not ended by CR LF (the file's last, torn or still
// being written) or is not whole is passed over.
std::vector<std::string> WholeLogLines(std::string_view content);
// The events of the whole lines of the journal file `path`, in order; false
// when the file cannot be read.
bool ReadLogFile(const std::string& path, std::vector<TChromEvent>& events);
// Names of the entries of `folder` whose names end in `extension` (letter
// case ignored); false when none.
bool BuildFileList(const std::string& folder, std::string_view extension,
                   std::vector<std::string>& list);

}  // namespace vestra
