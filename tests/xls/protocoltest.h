// The fixture of the protocol tests: skipped without python3-xlrd; Write
// saves a protocol of one kind into a fresh folder and gives xlrd's view of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "printer/excel/excelmodule.h"
#include "protocolview.h"
#include "readers.h"
#include "support/tempfolder.h"

namespace xlstest {

// The short method names of the protocols, by method code.
inline const char* const kShortNames[] = {
    "МИ 01.11.30", "МИ 01.11.36", "Р Газпром 5.9-2010", "М-МВИ-268-13", "М-МВИ-269-13", "МИ 268-16",
    "МИ 01.11.63", "МИ ФР.1.31.2013.14306", "МИ 01.11.76", "МИ ФР.1.31.2013.15152"};

// A value text "<code>,<line + 1>": code k of line i reads back as the number k.(i+1).
inline std::string Val(int code, int line) { return std::to_string(code) + "," + std::to_string(line + 1); }
inline std::string Num(int code, int line) {
  return "number " + std::to_string(code) + "." + std::to_string(line + 1);
}

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (XlrdPython().empty()) GTEST_SKIP() << "python3-xlrd is not installed";
  }

  ProtocolView Write(uint8_t kind, const vestra::ExcelProtocolInput& in) {
    vestra::TExcelModule m;
    const std::string path = dir.File("protocol.xls");
    std::string error;
    EXPECT_TRUE(m.SaveToExcelXLS(path, kind, in, &error)) << error;
    ProtocolView v;
    std::string failure;
    EXPECT_TRUE(v.Load(path, &failure)) << failure;
    return v;
  }

  vestra::TempFolder dir;
};

}  // namespace xlstest
