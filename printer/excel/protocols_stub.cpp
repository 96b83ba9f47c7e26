/*
 * Gives each private protocol writer of TExcelModule an empty body, so calling one leaves the
 * workbook and row cursor as they stand.
 */
#include "printer/excel/excelmodule.h"
namespace vestra {
void TExcelModule::WriteGrad(const ExcelProtocolInput&) {}
void TExcelModule::WriteFirstGrad(const ExcelProtocolInput&) {}
void TExcelModule::WriteStabGrad(const ExcelProtocolInput&) {}
void TExcelModule::WriteAccuracyControl(const ExcelProtocolInput&, uint8_t) {}
void TExcelModule::WriteCalc(const ExcelProtocolInput&) {}
void TExcelModule::WritePropertySheet(const ExcelProtocolInput&) {}
}
