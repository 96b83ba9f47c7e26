/*
 * Checks the life cycle of the global data record: creation zeroes it, attaches two distinct mix
 * buffers and both streams, and publishes it through DataAllDll; creating again gives fresh
 * streams; freeing clears the global and may be repeated. Also checks the edges of the model-name
 * table.
 */
#include <gtest/gtest.h>

#include "engine/dataall.h"
#include "engine/globals.h"
#include "engine/programtexts.h"
#include "common/cp1251.h"

TEST(DataAllDll, CreateGivesAZeroRecordWithItsBuffersAndFreeReleasesThem) {
  TYPE_DATA_ALL_DLL* rec = vestra::CreateDataAllDll();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(vestra::DataAllDll, rec);
  EXPECT_EQ(static_cast<int>(rec->SingleAnalysis), 0);
  EXPECT_EQ(static_cast<int>(rec->PosN2), 0);
  TYPE_DATA_MIX_DLL* mix1 = rec->MixData1;
  TYPE_DATA_MIX_DLL* mix2 = rec->MixData2;
  vestra::MemoryStream* in = rec->StreamIn;
  ASSERT_NE(mix1, nullptr);
  ASSERT_NE(mix2, nullptr);
  EXPECT_NE(mix1, mix2);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(static_cast<vestra::MemoryStream*>(rec->StreamOut), nullptr);
  EXPECT_EQ(rec->StreamIn->Size(), 0u);
  // Three bytes in the old output stream let the next creation's empty stream show that a new
  // record replaced it.
  rec->StreamOut->Write("abc", 3);
  // A second creation releases the first record (the sanitizer build checks
  // for the leak).
  TYPE_DATA_ALL_DLL* next = vestra::CreateDataAllDll();
  EXPECT_EQ(next->StreamOut->Size(), 0u);
  vestra::FreeDataAllDll();
  EXPECT_EQ(vestra::DataAllDll, nullptr);
  vestra::FreeDataAllDll();  // nothing to release
}

TEST(ProgramTexts, ModelNamesAreOneTableIndexedByTheModelByte) {
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::ModelName(0)), "Хроматограф, модель 0");
  EXPECT_EQ(vestra::Cp1251ToUtf8(vestra::ModelName(15)), "Хроматограф, модель 15");
  // Indexes past either end of the table give an empty string instead of a name.
  EXPECT_EQ(vestra::ModelName(16), "");
  EXPECT_EQ(vestra::ModelName(-1), "");
}
