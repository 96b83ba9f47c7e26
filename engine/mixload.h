// Loader of gas-mixture (".grd") files. It holds one file at a time, read
// whole into memory; the engine copies its components into a
// TYPE_DATA_MIX_DLL with ReadMixture.
#pragma once

#include <cstdint>
#include <string>

#include "common/mixfile.h"
#include "common/workrecord.h"

namespace vestra {

// Modes of LoadMixFile.
constexpr uint8_t kMixOpen = 0;    // read the file MixFileName whole into memory
constexpr uint8_t kMixHeader = 1;  // cursor = the header at the buffer start
constexpr uint8_t kMixEntry = 2;   // entry pointer = component record n
constexpr uint8_t kMixClose = 5;   // release the buffer

// One step of the loader (see the modes above); any other mode does nothing
// and returns true. Mode 0 returns false when the file cannot be opened or
// read, or when its header, count or records do not fit inside it (more than
// 100 records, a negative count, a record reaching past the end): such a file
// is unreadable. The file is opened read-only; the loader never writes it.
// Mode 2 returns false, and leaves no entry, when nothing is loaded or n is
// not below the file's record count.
bool LoadMixFile(uint8_t mode, int32_t n);

// The header at the cursor and the record at the entry pointer; false when
// there is none.
bool CurrentMixHeader(MIX_FILE_HEADER& out);
bool CurrentMixRecord(MIX_FILE_RECORD& out);

// Reads the gas-mixture file `path` (its name on disk) into
// `mix`: MixFileName = path, then the loader's open, header, entry and close
// steps. False when the file is missing or unreadable; `mix` is then left
// with MixCount 0. The loader is closed afterwards in every case.
bool ReadMixture(const std::string& path, TYPE_DATA_MIX_DLL& mix);

// True when the last open (mode 0 or ReadMixture) refused the file as larger
// than any gas-mixture file (1 MB); nothing of it was read.
bool MixFileTooLarge();

}  // namespace vestra
