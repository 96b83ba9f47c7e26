// The staff file "SystemZUV.dat": read, then every rule that uses the list.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "shell/core/staff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string& path = vestra::fuzz::InputFile(data, size, vestra::kStaffFileName);
  vestra::STAFF_LIST list{};
  vestra::StaffFileState state = vestra::StaffFileState::Read;
  vestra::ReadStaffFile(path, list, &state);
  const int count = list.count;
  // The index runs one past each end, from -1 to count, so StaffName, StaffPassword and
  // CheckStaffPassword also get indices outside the list; with count 2 it tries -1, 0, 1 and 2.
  for (int i = -1; i <= count; ++i) {
    const std::string name = vestra::StaffName(list, i);
    vestra::CheckStaffPassword(list, i, vestra::StaffPassword(list, i));
    // Only indices inside the list reach OperatorLoginText.
    if (i >= 0 && i < count) vestra::OperatorLoginText(list, i);
  }
  vestra::LoginNeeded(true, list, -1);
  vestra::AddStaffMember(list, "fuzz", "fuzz");
  // Index 0 is removed after the add, whatever count the read left.
  vestra::RemoveStaffMember(list, 0);
  return 0;
}
