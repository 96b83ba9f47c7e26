/*
 * Fills a caller buffer with the stored component table bytes.
 */
#include "calclib/core/comptable.h"

#include <cstring>

namespace vestra {

void LoadLibraryData30DLL(unsigned char* buffer) {
  std::memcpy(buffer, kComponentTable, kCompTableBytes);
}

}  // namespace vestra
