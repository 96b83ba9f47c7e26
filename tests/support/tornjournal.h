// Day files of the journal that hold, beside whole lines, lines that are not
// whole (cut short by a killed run or a full disk and closed with CR LF,
// continued by another line, empty, not ended by CR LF), for the tests of
// every reader of the journal: each reads the whole lines and passes over
// the others.
#pragma once

#include <string>
#include <vector>

#include "common/journalline.h"

namespace testsupport {

struct JournalReadCase {
  const char* what;
  std::string content;             // the day file's bytes
  std::vector<std::string> texts;  // the texts of the lines a reader reads
};

// A line as the writer makes it (time, value, busy flag, kind, text), or a
// piece of one, scrambled, without CR LF.
inline std::string CodedLogLine(const std::string& plain) {
  std::string line = plain;
  vestra::EncodeLogStr(line);
  return line;
}

inline std::vector<JournalReadCase> JournalReadCases() {
  const std::string a = CodedLogLine("0,4\t0\t1\t2\ta\t"), b = CodedLogLine("0,5\t0\t1\t10\tb\t");
  const std::string tornText = CodedLogLine("0,45\t0\t1\t2\tki"), tornField = CodedLogLine("0,45\t0\t1\t");
  const std::string tornTime = CodedLogLine("0,45");
  return {
      {"whole lines", a + "\r\n" + b + "\r\n", {"a", "b"}},
      {"an empty line", "\r\n" + a + "\r\n\r\n" + b + "\r\n", {"a", "b"}},
      {"a line cut short in its text, closed", a + "\r\n" + tornText + "\r\n" + b + "\r\n", {"a", "b"}},
      {"a line cut short after a field, closed", a + "\r\n" + tornField + "\r\n" + b + "\r\n", {"a", "b"}},
      {"a line cut short in its time, closed", tornTime + "\r\n" + b + "\r\n", {"b"}},
      {"a line cut short and continued by another", a + "\r\n" + tornText + b + "\r\n", {"a"}},
      {"a time cut short and continued by another line", tornTime + b + "\r\n", {}},
      {"a last line without CR LF", a + "\r\n" + b, {"a"}},
      {"a line ended by LF alone", a + "\n" + b + "\r\n", {"b"}},
      {"a CR inside a line", a + "\r" + b + "\r\n", {}},
      {"fields that are no numbers",
       CodedLogLine("x\t0\t1\t2\tc\t") + "\r\n" + CodedLogLine("0,4\t0\t1\tk\td\t") + "\r\n" + b + "\r\n", {"b"}},
      {"a sixth field", CodedLogLine("0,4\t0\t1\t2\tc\td\t") + "\r\n" + b + "\r\n", {"b"}},
  };
}

}  // namespace testsupport
