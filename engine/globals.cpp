#include "engine/globals.h"

#include "engine/dataall.h"

namespace vestra {

std::string LastErrorText;
bool OperationNotCarried = false;
std::array<std::string, kRunFiles> RunChromNames;
std::array<std::string, kRunFiles> RunResultNames;
std::array<uint8_t, kRunFiles> RunChromWritten{};
int32_t CalcErrorBits = 0;
int32_t GradErrorBits = 0;
std::array<double, kAnalysisTimes> ChromAnalysisTimes{};
std::string MixFileName;
std::string OperatorName;
uint8_t ChromModelCode = 0;
int32_t AddedComponentCount = 0;
TYPE_DATA_ALL_DLL* DataAllDll = nullptr;
TChromFile ChromFile;

void ResetEngineGlobals() {
  LastErrorText.clear();
  OperationNotCarried = false;
  RunChromNames = {};
  RunResultNames = {};
  RunChromWritten = {};
  CalcErrorBits = 0;
  GradErrorBits = 0;
  ChromAnalysisTimes = {};
  MixFileName.clear();
  OperatorName.clear();
  ChromModelCode = 0;
  AddedComponentCount = 0;
  FreeDataAllDll();
  ChromFile.Free();
}

void AddErrorBits(int32_t calcBits, int32_t gradBits) {
  CalcErrorBits |= calcBits;
  GradErrorBits |= gradBits;
}

}  // namespace vestra
