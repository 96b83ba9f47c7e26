// A gas-mixture file (".grd"): the settings dialog's passport preview and
// the calculation's mixture reader.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/workrecord.h"
#include "engine/mixload.h"
#include "fuzz/fuzzinput.h"
#include "shell/core/propertyrules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string& path = vestra::fuzz::InputFile(data, size, "mixture.grd");
  vestra::MixturePassport passport;
  vestra::ReadMixturePassport(path, passport);
  auto mix = std::make_unique<TYPE_DATA_MIX_DLL>();
  vestra::ReadMixture(path, *mix);
  return 0;
}
