/*
 * Defines the shell globals with their start values: method, modes and run flags zero, the state
 * and archive pointers null until the shell sets them, the component table zeroed and the synonym
 * list empty.
 */
#include "engine/shellglobals.h"

namespace vestra {

uint8_t CurrentMethod = 0;
uint8_t SingleAnalysisMode = 0;
int32_t CurrentChrom = 0;
SYSSTATE_CHROM* CurrentChromState = nullptr;
SYSSTATE_GENERAL* GeneralState = nullptr;
uint8_t AutomaticRun = 0;
uint8_t AutomaticRunCalc = 0;
uint8_t AutomaticRunAdditional = 0;
INFORM_ARCHIVE* ArchiveRecord = nullptr;
TYPE_COMP_PROPERTY ComponentTable[kLibCount] = {};
std::vector<std::string> SynonymList;
SHARED_CHROM_STATE* ChromSharedState = nullptr;

int CurrentMethodIndex() { return static_cast<int>(CurrentMethod); }

// Each listed code is compared with CurrentMethod; an empty list gives false.
bool CurrentMethodIn(std::initializer_list<int> methods) {
  for (int m : methods)
    if (m == CurrentMethodIndex()) return true;
  return false;
}

}  // namespace vestra
