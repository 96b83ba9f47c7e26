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

}  // namespace testsupport
