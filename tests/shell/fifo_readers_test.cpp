// The main program's readers of files named from outside, each given a FIFO
// under its file's name: every one returns at once with its error and
// leaves the FIFO where it is.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/settingsfile.h"
#include "common/sysstate.h"
#include "shell/core/propertyrules.h"
#include "shell/core/staff.h"
#include "shell/core/synonyms.h"
#include "support/fifo.h"
#include "support/tempfolder.h"

using namespace vestra;

namespace {

TEST(FifoReaders, EveryReaderRefusesAFifoAtOnce) {
  const std::vector<testsupport::FifoCase> cases = {
      {"staff file", kStaffFileName,
       [](const std::string& path) {
         STAFF_LIST list{};
         StaffFileState state = StaffFileState::Read;
         return !ReadStaffFile(path, list, &state) && state == StaffFileState::Unreadable && list.count == 0;
       }},
      {"synonym file", kSynonymFileName,
       [](const std::string& path) {
         const std::vector<std::string> names = {"Метан", "Этан"};
         return ReadSynonymFile(path, names) == names;
       }},
      {"settings file", kSettingsFileName,
       [](const std::string& path) {
         auto rec = std::make_unique<SYSSTATE_ALL>();
         const SettingsLoadResult r = LoadSettingsFile(*rec, path);
         return !r.created && !r.readOnly && !SaveSettingsFile(*rec, path);
       }},
      {"mixture passport", "смесь.grd",
       [](const std::string& path) {
         MixturePassport passport;
         return ReadMixturePassport(path, passport) == MixtureHeaderRead::Unread;
       }},
  };
  testsupport::ExpectEveryReaderRefusesAFifo(cases);
}

}  // namespace
