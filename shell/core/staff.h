// The operators of the program: the staff record STAFF_LIST (up to ten
// surnames with their passwords), its scrambled file "SystemZUV.dat" in the
// program folder, the edits of the settings dialog's protection page and the
// check of a login. Qt-free.
#pragma once

#include <cstdint>
#include <string>

#include "common/packed.h"

namespace vestra {

inline constexpr char kStaffFileName[] = "SystemZUV.dat";
constexpr int kStaffMax = 10;
constexpr std::size_t kStaffNameSize = 21;      // at most 20 characters
constexpr std::size_t kStaffPasswordSize = 15;  // at most 14 characters

#pragma pack(push, 1)
struct STAFF_LIST {
  uint8_t count;                                // operators in use, 0..10
  char names[kStaffMax][kStaffNameSize];        // Windows-1251, zero-terminated
  char passwords[kStaffMax][kStaffPasswordSize];
  uint8_t hideInput;                            // 1: the login dialog masks the password
};
#pragma pack(pop)
VESTRA_RECORD_SIZE(STAFF_LIST, 362);
VESTRA_FIELD_AT(STAFF_LIST, count, 0);
VESTRA_FIELD_AT(STAFF_LIST, names, 1);
VESTRA_FIELD_AT(STAFF_LIST, passwords, 211);
VESTRA_FIELD_AT(STAFF_LIST, hideInput, 361);

// The record in memory (plain).
extern STAFF_LIST StaffList;

// The file holds every byte minus (base + its position) modulo 256.
void EncodeStaffList(STAFF_LIST& list);
void DecodeStaffList(STAFF_LIST& list);

// The empty record of a new file: no operators, the password masked.
STAFF_LIST EmptyStaffList();

// What reading the staff file found.
enum class StaffFileState {
  Read,        // read: a well-formed list
  Created,     // it was missing and has been created with the empty record
  NotCreated,  // it was missing and could not be created: the list is empty
  Unreadable,  // it exists but could not be opened or read, or it is not a
               // well-formed list: left as it is
};

// Whether a plain record is a list the protection page could have written:
// a count of 0..10, a hide-input flag of 0 or 1, a surname and a password
// (each ending within its field) for every used entry and empty texts for
// the others.
bool WellFormedStaffList(const STAFF_LIST& list);

// Reads the staff file at `path` into `list`. Only a missing file is created
// (mode 0600, 0660 in a folder its group may write) with the empty record; a file that cannot be opened for any
// other reason (no permission, not a regular file) or read, or that is not
// exactly one well-formed record (cut short, longer, a damaged count), is
// never replaced and counts as unreadable. True when the list was read or
// the file created; the list is empty otherwise. `state`, when given, says
// which.
bool ReadStaffFile(const std::string& path, STAFF_LIST& list, StaffFileState* state = nullptr);
// Writes the record scrambled into `path` (mode 0600, 0660 in a folder its
// group may write), replacing the file through a temporary one; `list`
// stays plain.
bool WriteStaffFile(const std::string& path, const STAFF_LIST& list);

// StaffList from ExeFolder's staff file; false when the file exists but
// could not be read (StaffListUnreadable is then set).
bool LoadStaffList();
// StaffList into ExeFolder's staff file. Refused while the file that exists
// could not be read, so that a list the program never saw is not replaced.
bool SaveStaffList();

// Set by LoadStaffList when the staff file exists but could not be read.
// While it is set the list is unknown: a protected command is refused.
extern bool StaffListUnreadable;
// The message and journal text of an unreadable staff file (UTF-8).
std::string StaffReadErrorText();

// The surname and password of operator `i` (Windows-1251).
std::string StaffName(const STAFF_LIST& list, int i);
std::string StaffPassword(const STAFF_LIST& list, int i);

// Adding an operator, as the protection page does it. The texts are
// Windows-1251 (cut to 20 and 14 bytes). Updates the entry with the same
// surname (the last one), else appends one.
enum class StaffAddResult { Added, Updated, NoName, NoPassword, ListFull };
StaffAddResult AddStaffMember(STAFF_LIST& list, const std::string& name, const std::string& password,
                              int* index = nullptr);
// Removes operator `i`; those after it move down. False for an unused index.
bool RemoveStaffMember(STAFF_LIST& list, int i);
// The message of a refused add (UTF-8); empty for a success.
std::string StaffAddMessage(StaffAddResult result);

// Whether a protected command must ask for a login first (the staff list
// was read).
bool LoginNeeded(bool protect, const STAFF_LIST& list, int32_t currentOperator);

// The password check of the login dialog: equal bytes give `index`, else -1.
int32_t CheckStaffPassword(const STAFF_LIST& list, int index, const std::string& password);
// Journal texts of a login (Windows-1251).
std::string OperatorLoginText(const STAFF_LIST& list, int index);
std::string EmptyStaffLoginText();

}  // namespace vestra
