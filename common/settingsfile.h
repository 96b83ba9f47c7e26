// The settings file "statevestra.dat" of the main program: its defaults,
// the range rules of its stored values, the one load and the whole-record
// save. The main program and chromsim's player share it.
#pragma once

#include <string>
#include <vector>

#include "common/sysstate.h"

namespace vestra {

inline constexpr char kSettingsFileName[] = "statevestra.dat";

// Defaults that LoadSettingsFile sets before it reads the file (header and all
// fields without a default are left as they are).
void SetSettingsDefaults(SYSSTATE_ALL& rec);

// Stored values that are later used as indexes or limits (method,
// temperature codes, shown tab, selection counts, contract hour, passport
// type, days the journal and the archives are kept): a value out of its range
// is reset to its default. Every value the settings dialog can store is in
// range (the archive's days above 300 while the automatic archive is off).
// True when any value was reset; each reset is added to `resets` when given.
struct SettingsValueReset {
  const char* name;    // the field's name, as "ContractHour"
  int instrument;      // the instrument block 0..7 of the field, -1 general
  long long stored;    // the value the file held
  long long fallback;  // the default it was reset to
};
bool ClampSettings(SYSSTATE_ALL& rec, std::vector<SettingsValueReset>* resets = nullptr);

struct SettingsLoadResult {
  bool reset = false;      // older layout: defaults taken
  bool damaged = false;    // current layout, but defaults replaced some of it:
                           // a block size of 0 or below or above its slot, a
                           // block cut by the file's end, or a clamped value
  bool cut = false;        // of those, the file's own fault: a block size of 0
                           // or below or above its slot, or a block cut by
                           // the file's end (or by a failed read)
  bool unreadable = false; // the file is there but could not be opened for
                           // reading (`error` says why): left as it is
  bool danglingLink = false; // of those, a symbolic link that leads to no
                             // file (never taken for a missing file)
  int error = 0;           // errno of an unreadable file; EINVAL: not a
                           // regular file
  long long size = 0;      // the file's size when it could be opened
  bool created = false;    // the file was (re)written with the defaults
  bool readOnly = false;   // the file could be read but not written
  std::vector<SettingsValueReset> resets;  // values out of range, reset
  // Whether the record does not hold what the file holds: it could not be
  // read, it has an older layout or its content does not fill its layout.
  bool NotRead() const { return unreadable || reset || cut; }
};

// Whether LoadSettingsFile may write the file of an older layout over with
// the defaults (a missing file is created either way), or only reads
// (ReadOnly: a missing file is not created either).
enum class SettingsRewrite { Allowed, Never, ReadOnly };

// Loads `rec` from the settings file at `path`: defaults first, then what the
// file holds. A missing file is created with the header and the defaults
// (unless `rewrite` is ReadOnly); a file of an older layout is rewritten
// with them (unless it is read-only or `rewrite` forbids it). A file that
// exists but cannot be read, and a symbolic link that leads to no file, are
// left alone; the defaults stay.
SettingsLoadResult LoadSettingsFile(SYSSTATE_ALL& rec, const std::string& path,
                                    SettingsRewrite rewrite = SettingsRewrite::Allowed);

// Writes the 49,760 bytes of `rec` over the existing file at `path`, keeping
// any bytes the file holds beyond them, through a temporary file renamed over
// the old one. False (nothing written) when the file is missing or cannot be
// opened for writing, or when any write fails.
bool SaveSettingsFile(const SYSSTATE_ALL& rec, const std::string& path);

}  // namespace vestra
