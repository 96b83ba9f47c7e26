// Independent readers of .xls files for the tests: python3-xlrd (through
// xlrd_dump.py) and LibreOffice headless (CSV of every sheet, re-saving as
// Excel 97). Each LibreOffice call gets a profile folder of its own so that
// tests may run in parallel.
#pragma once

#include <string>
#include <vector>

namespace xlstest {

// The interpreter that carries xlrd; empty when none does.
const std::string& XlrdPython();
const std::string& SofficePath();

// Runs a program with an argument list; its standard output, or false.
bool RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr);
// The same with LC_ALL and LANG set to `locale` for the program.
bool RunProgramIn(const std::vector<std::string>& argv, const std::string& locale, std::string* out = nullptr);

// xlrd's view of the files (the dump's lines); false when xlrd fails.
bool XlrdDump(const std::vector<std::string>& files, std::vector<std::string>& lines,
              std::string* failure = nullptr);

// Converts every file in one call: "csv" gives <stem>-<sheet>.csv (UTF-8) for
// every sheet; "xls" re-saves as Excel 97; "pdf" prints every sheet to
// <stem>.pdf. Output goes to `outdir`.
bool LibreOfficeConvert(const std::vector<std::string>& files, const std::string& format,
                        const std::string& outdir);

// A CSV file split into rows of fields (quotes resolved).
std::vector<std::vector<std::string>> ReadCsv(const std::string& path);

}  // namespace xlstest
