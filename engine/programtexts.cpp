#include "engine/programtexts.h"

#include <array>

#include "common/cp1251.h"

namespace vestra {

namespace {

// Instrument model names by model byte. The one table of them: the archive
// record and the printing program take the name from here.
constexpr std::array<const char*, kModelNameCount> kModelNames = {
    "Хроматограф, модель 0",  "Хроматограф, модель 1",  "Хроматограф, модель 2",
    "Хроматограф, модель 3",  "Хроматограф, модель 4",  "Хроматограф, модель 5",
    "Хроматограф, модель 6",  "Хроматограф, модель 7",  "Хроматограф, модель 8",
    "Хроматограф, модель 9",  "Хроматограф, модель 10", "Хроматограф, модель 11",
    "Хроматограф, модель 12", "Хроматограф, модель 13", "Хроматограф, модель 14",
    "Хроматограф, модель 15",
};

}  // namespace

std::string ModelName(int model) {
  if (model < 0 || model >= kModelNameCount) return {};
  return W(kModelNames[static_cast<std::size_t>(model)]);
}

}  // namespace vestra
