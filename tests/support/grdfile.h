// Gas-mixture (".grd") file bytes for tests, written by hand at the file's
// offsets, independent of the loader's record structs.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp1251.h"

namespace grdtest {

struct Comp {
  std::string name;  // UTF-8
  double conc, error;
};

template <typename T>
void Put(std::vector<uint8_t>& b, std::size_t at, T v) {
  if (b.size() < at + sizeof v) b.resize(at + sizeof v, 0);
  std::memcpy(b.data() + at, &v, sizeof v);
}

inline void PutText(std::vector<uint8_t>& b, std::size_t at, const std::string& utf8) {
  const std::string t = vestra::W(utf8);
  if (b.size() < at + t.size() + 1) b.resize(at + t.size() + 1, 0);
  std::memcpy(b.data() + at, t.data(), t.size());
}

// Header fields at 0, 1, 15, 19, 23, 94, 591, 595; records of `recSize`
// bytes from `recOffset` with the name at +1, the fraction at +52 and the
// error at +60.
inline std::vector<uint8_t> GrdBytes(const std::vector<Comp>& comps, int32_t recOffset = 596,
                                     int32_t recSize = 68) {
  std::vector<uint8_t> b(596, 0);
  b[0] = 10;
  PutText(b, 1, "Corvanix V");
  Put<int32_t>(b, 15, recOffset);
  Put<int32_t>(b, 19, recSize);
  PutText(b, 23, "ПГС-1");
  PutText(b, 94, "комментарий");
  Put<int32_t>(b, 591, static_cast<int32_t>(comps.size()));
  b[595] = 15;
  for (std::size_t i = 0; i < comps.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(recOffset) + i * static_cast<std::size_t>(recSize);
    if (b.size() < at + static_cast<std::size_t>(recSize)) b.resize(at + static_cast<std::size_t>(recSize), 0);
    b[at] = 0x55;  // byte 0 of a record is not used
    PutText(b, at + 1, comps[i].name);
    Put<double>(b, at + 52, comps[i].conc);
    Put<double>(b, at + 60, comps[i].error);
  }
  return b;
}

inline void WriteGrdFile(const std::string& path, const std::vector<Comp>& comps) {
  const std::vector<uint8_t> b = GrdBytes(comps);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
}

}  // namespace grdtest
