// Names that table-driven cases show in the test output, so that a failing
// case says what it tests: a method by its designation, a setting by name.
#pragma once

#include <string>

#include "common/methodtexts.h"

namespace vestra {

inline std::string MethodCaseName(TMethodType method) {
  const std::string_view designation = MethodDesignationText(method);
  return designation.empty() ? "method code " + std::to_string(static_cast<int>(method))
                             : std::string(designation);
}

// "<designation>, <setting> <value>".
inline std::string MethodCaseName(TMethodType method, const char* setting, int value) {
  return MethodCaseName(method) + ", " + setting + " " + std::to_string(value);
}

}  // namespace vestra
