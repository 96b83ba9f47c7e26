/*
 * Keeps the single work record named by DataAllDll. Creation frees any earlier record, then
 * zero-fills the new one and attaches fresh mixture records and streams. Release deletes those
 * four parts, then the record, then clears the pointer.
 */
#include "engine/dataall.h"

#include <cstring>

#include "engine/globals.h"

namespace vestra {

TYPE_DATA_ALL_DLL* CreateDataAllDll() {
  FreeDataAllDll();
  auto* rec = new TYPE_DATA_ALL_DLL;
  std::memset(rec, 0, sizeof(*rec));
  rec->MixData1 = new TYPE_DATA_MIX_DLL{};
  rec->MixData2 = new TYPE_DATA_MIX_DLL{};
  rec->StreamIn = new MemoryStream;
  rec->StreamOut = new MemoryStream;
  DataAllDll = rec;
  return rec;
}

void FreeDataAllDll() {
  TYPE_DATA_ALL_DLL* rec = DataAllDll;
  if (!rec) return;
  delete rec->MixData1;
  delete rec->MixData2;
  delete rec->StreamIn;
  delete rec->StreamOut;
  delete rec;
  DataAllDll = nullptr;
}

}  // namespace vestra
