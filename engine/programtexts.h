// The program-wide constant texts, in Windows-1251.
#pragma once

#include <array>
#include <string>

namespace vestra {

constexpr int kModelNameCount = 16;   // indexed by INFORM_CHROM.bModel
constexpr int kUnitNameCount = 17;
constexpr int kExportFormatCount = 8;

struct TProgramTexts {
  // Folders under the program folder.
  std::string FolderChroms, FolderGrads, FolderReports, FolderJournals, FolderArchives,
      FolderSound, FolderPrint;
  std::array<std::string, 12> MonthNames;   // January .. December
  std::string FileSignature;                // what a chromatogram's szSignature contains
  std::string CaptionError, CaptionWarning, CaptionRepeatInput;
  std::string MsgBadFileName, MsgFileOpenError;
  std::array<std::string, kUnitNameCount> UnitNames;
  std::array<std::string, kModelNameCount> ModelNames;  // instrument models by bModel
  std::string MsgNoPrintProgram, MsgPrintBusy, MsgPrintError;
  std::array<std::string, kExportFormatCount> ExportExtensions;  // by export format
  std::string PrintProgramFile, JournalProgramFile, StateFile, SynonymFile, ErrorSoundFile,
      SystemZuvFile;
  std::string SoundSchemeKey, SoundSchemeErrorKey;
  std::string SharedStateName;              // the data system's shared-state block
};

// The texts, set once on first use.
const TProgramTexts& ProgramTexts();

// The instrument model name of a model byte; empty for a byte outside 0..15.
std::string ModelName(int model);

}  // namespace vestra
