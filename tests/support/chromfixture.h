// Chromatogram fixtures of the tests, made by chromsim from its text form:
// one helper for every suite, so a fixture file is built the same way
// everywhere. A description that does not parse, or a file that cannot be
// written, fails the calling test (and gives an empty image).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/chromsim/chromdesc.h"

namespace testsupport {

// The image of the chromatogram `description` describes; `tweak` may change
// the parsed description before the image is built.
inline vestra::chromsim::ChromImage ChromImageOf(
    const std::string& description, const std::function<void(vestra::chromsim::ChromDescription&)>& tweak = {}) {
  vestra::chromsim::ChromDescription d;
  std::string error;
  if (!vestra::chromsim::ParseChromDescription(description, d, error)) {
    ADD_FAILURE() << "chromatogram description: " << error;
    return {};
  }
  if (tweak) tweak(d);
  return vestra::chromsim::BuildChromImage(d);
}

// Writes that image to `path` and returns it.
inline vestra::chromsim::ChromImage WriteChromFixture(
    const std::string& path, const std::string& description,
    const std::function<void(vestra::chromsim::ChromDescription&)>& tweak = {}) {
  vestra::chromsim::ChromImage image = ChromImageOf(description, tweak);
  if (!image.bytes.empty() && !vestra::chromsim::WriteWholeFile(path, image.bytes.data(), image.bytes.size()))
    ADD_FAILURE() << "cannot write " << path;
  return image;
}

// An analysis with every section present (detector, component, group, extra
// and last tables, a calibration, a signal and an old protocol), its sample
// text and methane fraction as given.
inline std::string EverySectionChrom(const std::string& sample = "Проба газа", const std::string& methane = "93") {
  return std::string(R"(
bModel=5
dtAnalysis=01.02.2026 10:11:12
szSample=)") + sample + R"(
iGroupCount=1
iGroupRecSize=20
bExtraTable=1
iLastCount=2
[components]
Метан; )" + methane + R"(; 1000; 100; 0
Этан; 4,25; 200; 20; 0
Азот; 2,75; 300; 30; 2
[detector 2]
peak=7; 8
[result]
bCalcGroup=2
bGasType=9
szMixFile=смесь.grd
[calibration]
szName=Метан
point=1; 2; 90; 0; г1
[signal]
channels=2
points=50
[protocol]
{\rtf1 Старый протокол\par}
[/protocol]
)";
}

}  // namespace testsupport
