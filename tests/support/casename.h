// Names of parameterised test cases taken from a description of what the
// case tests ("header size negative" -> "header_size_negative").
#pragma once

#include <cctype>
#include <string>

namespace testsupport {

inline std::string CaseName(const char* what) {
  std::string n;
  for (const char* p = what; *p; ++p) n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
  return n;
}

}  // namespace testsupport
