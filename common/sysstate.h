// The settings record of the main program, mirrored byte for byte in the
// settings file "statevestra.dat": a 12-byte header, eight instrument blocks
// and one general block, 49,760 bytes, little-endian, byte-packed.
// Texts are Windows-1251, zero-terminated and zero-padded; date-times are
// day counts from 30 December 1899.
#pragma once

#include <cstdint>

#include "common/packed.h"

// The eight blocks take 8 × 6016 = 48128 bytes after the 12-byte header, so General starts at 12 +
// 48128 = 48140.
constexpr int kInstrumentSlots = 8;     // instrument blocks in the record
// Five slots make each Form int32 array 20 bytes and FormState 5 bytes: 4 × 20 + 5 = 85, the
// offset of FolderCalc.
constexpr int kFormSlots = 5;           // saved window places per instrument
// Ten int32 values make each Sel array 40 bytes, so the four of them run from 1141 to 1141 + 160 =
// 1301, where SaveFormat sits.
constexpr int kSavedSelections = 10;    // saved selected chromatograms per tab

#pragma pack(push, 1)

// Settings of one instrument (chromatograph).
struct SYSSTATE_CHROM {
  // Each slot index means the same window in all five Form arrays, so FormTop[2], FormLeft[2],
  // FormHeight[2], FormWidth[2] and FormState[2] together place one window.
  int32_t FormTop[kFormSlots];      // slot 0 main window, 1 settings, 2 About, 3 checksum, 4 password
  int32_t FormLeft[kFormSlots];
  int32_t FormHeight[kFormSlots];
  int32_t FormWidth[kFormSlots];
  uint8_t FormState[kFormSlots];    // 0 normal, 1 maximized, 2 minimized
  // Each 260-byte path holds at most 259 one-byte characters before its terminating zero; the four
  // folders end at 85 + 4 × 260 = 1125, the offset of SelCountCalc.
  char FolderCalc[260];
  char FolderGrad[260];
  char FolderAccuracy[260];
  char FolderControl[260];
  int32_t SelCountCalc;
  int32_t SelCountGrad;
  int32_t SelCountAccuracy;
  int32_t SelCountControl;
  int32_t SelCalc[kSavedSelections];
  int32_t SelGrad[kSavedSelections];
  int32_t SelAccuracy[kSavedSelections];
  int32_t SelControl[kSavedSelections];
  uint8_t SaveFormat;
  char SaveFileName[260];
  uint8_t KCalCalc;
  uint8_t BeginDataCalc;
  uint8_t IdealGasCalc;
  uint8_t DigitCalc;
  uint8_t DigitGrad;
  uint8_t DigitAccuracy;
  uint8_t DigitControl;
  uint8_t NumDigitCalc;
  uint8_t NumDigitGrad;
  uint8_t NumDigitAccuracy;
  uint8_t NumDigitControl;
  uint8_t FireCalc;                 // TRefTemperature 0..3
  uint8_t Mesur;                    // TRefTemperature 0..2
  uint8_t ActivePage;               // 0..5
  // A 501-byte memo holds at most 500 characters plus its zero; the four memos end at 1576 + 4 ×
  // 501 = 3580, the offset of PanelCalc.
  char MemoCalc[501];
  char MemoGrad[501];
  char MemoAccuracy[501];
  char MemoControl[501];
  int32_t PanelCalc;
  int32_t PanelGrad;
  int32_t PanelAccuracy;
  int32_t PanelControl;
  uint8_t CompZUV;
  uint8_t CompGOST31369;
  char ControlFile[260];
  uint8_t PrintPasport;
  uint8_t AutoPrintPasport;
  uint8_t TypePasport;
  char MixFile[260];
  uint8_t MixFileOn;
  // With byte packing this double sits at 4122, not a multiple of 8, so it is read through the
  // packed struct member; a plain double pointer to it would be misaligned.
  double PasportPressure;
  double PasportLabTemp;
  double PasportVolumeH2S;
  double PasportAtmPressure;
  // A single byte kept at offset 4154 so that Mix1File and everything after it keep their offsets.
  uint8_t Reserved4154;
  char Mix1File[260];
  char Mix2File[260];
  uint8_t Coef;
  uint8_t InO2;
  char Control2File[260];
  char StabMixFile[260];
  int32_t PanelStabGrad;
  char FolderStabGrad[260];
  int32_t SelCountStabGrad;
  int32_t SelStabGrad[kSavedSelections];
  uint8_t DigitStabGrad;
  uint8_t NumDigitStabGrad;
  char MemoStabGrad[501];
  // The last field: 6008 + 8 bytes gives the block size of 6016.
  double LabQuality;
};
// Changing the size of any field above shifts every later offset and no longer matches the layout
// of the settings file.
VESTRA_RECORD_SIZE(SYSSTATE_CHROM, 6016);
VESTRA_FIELD_AT(SYSSTATE_CHROM, FormTop, 0);
VESTRA_FIELD_AT(SYSSTATE_CHROM, FormLeft, 20);
VESTRA_FIELD_AT(SYSSTATE_CHROM, FormHeight, 40);
VESTRA_FIELD_AT(SYSSTATE_CHROM, FormWidth, 60);
VESTRA_FIELD_AT(SYSSTATE_CHROM, FormState, 80);
VESTRA_FIELD_AT(SYSSTATE_CHROM, FolderCalc, 85);
VESTRA_FIELD_AT(SYSSTATE_CHROM, FolderGrad, 345);
VESTRA_FIELD_AT(SYSSTATE_CHROM, FolderAccuracy, 605);
VESTRA_FIELD_AT(SYSSTATE_CHROM, FolderControl, 865);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SelCountCalc, 1125);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SelCountGrad, 1129);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SelCountAccuracy, 1133);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SelCountControl, 1137);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SelCalc, 1141);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SelGrad, 1181);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SelAccuracy, 1221);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SelControl, 1261);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SaveFormat, 1301);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SaveFileName, 1302);
VESTRA_FIELD_AT(SYSSTATE_CHROM, KCalCalc, 1562);
VESTRA_FIELD_AT(SYSSTATE_CHROM, BeginDataCalc, 1563);
VESTRA_FIELD_AT(SYSSTATE_CHROM, IdealGasCalc, 1564);
VESTRA_FIELD_AT(SYSSTATE_CHROM, DigitCalc, 1565);
VESTRA_FIELD_AT(SYSSTATE_CHROM, DigitGrad, 1566);
VESTRA_FIELD_AT(SYSSTATE_CHROM, DigitAccuracy, 1567);
VESTRA_FIELD_AT(SYSSTATE_CHROM, DigitControl, 1568);
VESTRA_FIELD_AT(SYSSTATE_CHROM, NumDigitCalc, 1569);
VESTRA_FIELD_AT(SYSSTATE_CHROM, NumDigitGrad, 1570);
VESTRA_FIELD_AT(SYSSTATE_CHROM, NumDigitAccuracy, 1571);
VESTRA_FIELD_AT(SYSSTATE_CHROM, NumDigitControl, 1572);
VESTRA_FIELD_AT(SYSSTATE_CHROM, FireCalc, 1573);
VESTRA_FIELD_AT(SYSSTATE_CHROM, Mesur, 1574);
VESTRA_FIELD_AT(SYSSTATE_CHROM, ActivePage, 1575);
VESTRA_FIELD_AT(SYSSTATE_CHROM, MemoCalc, 1576);
VESTRA_FIELD_AT(SYSSTATE_CHROM, MemoGrad, 2077);
VESTRA_FIELD_AT(SYSSTATE_CHROM, MemoAccuracy, 2578);
VESTRA_FIELD_AT(SYSSTATE_CHROM, MemoControl, 3079);
VESTRA_FIELD_AT(SYSSTATE_CHROM, PanelCalc, 3580);
VESTRA_FIELD_AT(SYSSTATE_CHROM, PanelGrad, 3584);
VESTRA_FIELD_AT(SYSSTATE_CHROM, PanelAccuracy, 3588);
VESTRA_FIELD_AT(SYSSTATE_CHROM, PanelControl, 3592);
VESTRA_FIELD_AT(SYSSTATE_CHROM, CompZUV, 3596);
VESTRA_FIELD_AT(SYSSTATE_CHROM, CompGOST31369, 3597);
VESTRA_FIELD_AT(SYSSTATE_CHROM, ControlFile, 3598);
VESTRA_FIELD_AT(SYSSTATE_CHROM, PrintPasport, 3858);
VESTRA_FIELD_AT(SYSSTATE_CHROM, AutoPrintPasport, 3859);
VESTRA_FIELD_AT(SYSSTATE_CHROM, TypePasport, 3860);
VESTRA_FIELD_AT(SYSSTATE_CHROM, MixFile, 3861);
VESTRA_FIELD_AT(SYSSTATE_CHROM, MixFileOn, 4121);
VESTRA_FIELD_AT(SYSSTATE_CHROM, PasportPressure, 4122);
VESTRA_FIELD_AT(SYSSTATE_CHROM, PasportLabTemp, 4130);
VESTRA_FIELD_AT(SYSSTATE_CHROM, PasportVolumeH2S, 4138);
VESTRA_FIELD_AT(SYSSTATE_CHROM, PasportAtmPressure, 4146);
VESTRA_FIELD_AT(SYSSTATE_CHROM, Reserved4154, 4154);
VESTRA_FIELD_AT(SYSSTATE_CHROM, Mix1File, 4155);
VESTRA_FIELD_AT(SYSSTATE_CHROM, Mix2File, 4415);
VESTRA_FIELD_AT(SYSSTATE_CHROM, Coef, 4675);
VESTRA_FIELD_AT(SYSSTATE_CHROM, InO2, 4676);
VESTRA_FIELD_AT(SYSSTATE_CHROM, Control2File, 4677);
VESTRA_FIELD_AT(SYSSTATE_CHROM, StabMixFile, 4937);
VESTRA_FIELD_AT(SYSSTATE_CHROM, PanelStabGrad, 5197);
VESTRA_FIELD_AT(SYSSTATE_CHROM, FolderStabGrad, 5201);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SelCountStabGrad, 5461);
VESTRA_FIELD_AT(SYSSTATE_CHROM, SelStabGrad, 5465);
VESTRA_FIELD_AT(SYSSTATE_CHROM, DigitStabGrad, 5505);
VESTRA_FIELD_AT(SYSSTATE_CHROM, NumDigitStabGrad, 5506);
VESTRA_FIELD_AT(SYSSTATE_CHROM, MemoStabGrad, 5507);
VESTRA_FIELD_AT(SYSSTATE_CHROM, LabQuality, 6008);

// Program-wide settings.
struct SYSSTATE_GENERAL {
  // Holds a TMethodType value from workrecord.h, so its range is 0 to kMethodCount − 1.
  uint8_t TypeCalc;                 // TMethodType 0..9
  uint8_t DigitNoGost;
  uint8_t Sound;
  // Byte packing puts this int32 at offset 3, directly after three one-byte fields, with no
  // padding.
  int32_t JournalKeep;              // days, at most 1000
  uint8_t Reserved7;
  uint8_t SimplePrint;
  uint8_t BegProt;
  uint8_t EndProt;
  char FileBeg[260];
  char FileEnd[260];
  uint8_t GeneralBook;
  // 262 bytes fill offsets 532 to 793, so ArchAuto lands at 794.
  uint8_t Reserved532[262];
  uint8_t ArchAuto;
  uint8_t Reserved795[2];
  // At most 29 characters before the terminating zero.
  char MainMan[30];
  char PasportTitle[161];
  char PasportAddress[401];
  uint8_t Protect;
  uint8_t ArchPeriod;
  int32_t ArchKeep;                 // days, at most 300
  uint8_t ContractHour;             // 0..23
  char Plant[100];
  char Station[100];
  // As a day count from 30 December 1899, 1.5 stands for noon of 31 December 1899: the whole part
  // counts days and the fraction is the time of day.
  double ArchPeriodBeg;
  double ArchPeriodEnd;
  double ArchCleanDate;
};
// 1596 + 3 × 8 bytes of dates gives 1620.
VESTRA_RECORD_SIZE(SYSSTATE_GENERAL, 1620);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, TypeCalc, 0);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, DigitNoGost, 1);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, Sound, 2);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, JournalKeep, 3);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, Reserved7, 7);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, SimplePrint, 8);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, BegProt, 9);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, EndProt, 10);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, FileBeg, 11);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, FileEnd, 271);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, GeneralBook, 531);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, Reserved532, 532);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, ArchAuto, 794);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, Reserved795, 795);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, MainMan, 797);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, PasportTitle, 827);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, PasportAddress, 988);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, Protect, 1389);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, ArchPeriod, 1390);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, ArchKeep, 1391);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, ContractHour, 1395);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, Plant, 1396);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, Station, 1496);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, ArchPeriodBeg, 1596);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, ArchPeriodEnd, 1604);
VESTRA_FIELD_AT(SYSSTATE_GENERAL, ArchCleanDate, 1612);

// The whole settings record and file.
struct SYSSTATE_ALL {
  // Holds kSettingsMarker (−1) in this layout, with the two block sizes after it.
  int32_t Marker;                   // -1: the file records its block sizes
  int32_t ChromBlockSize;           // 6016 in this layout
  int32_t GeneralBlockSize;         // 1620 in this layout
  // Block i starts at 12 + i × 6016; for example Chrom[7] starts at 42124.
  SYSSTATE_CHROM Chrom[kInstrumentSlots];
  SYSSTATE_GENERAL General;
};
// 48140 + 1620 = 49760 bytes, the whole file.
VESTRA_RECORD_SIZE(SYSSTATE_ALL, 49760);
VESTRA_FIELD_AT(SYSSTATE_ALL, Marker, 0);
VESTRA_FIELD_AT(SYSSTATE_ALL, ChromBlockSize, 4);
VESTRA_FIELD_AT(SYSSTATE_ALL, GeneralBlockSize, 8);
VESTRA_FIELD_AT(SYSSTATE_ALL, Chrom, 12);
VESTRA_FIELD_AT(SYSSTATE_ALL, General, 48140);

#pragma pack(pop)

constexpr int32_t kSettingsMarker = -1;
// Derived from sizeof under pack(1), so it equals the 6016 written in ChromBlockSize; the same
// holds for kGeneralBlockSize and 1620.
constexpr int32_t kChromBlockSize = static_cast<int32_t>(sizeof(SYSSTATE_CHROM));
constexpr int32_t kGeneralBlockSize = static_cast<int32_t>(sizeof(SYSSTATE_GENERAL));
// The three int32 fields Marker, ChromBlockSize and GeneralBlockSize come before Chrom, 3 × 4 = 12
// bytes.
constexpr int kSettingsHeaderSize = 12;
