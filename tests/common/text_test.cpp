/*
 * Tests the conversion of Windows-1251 text to and from UTF-8, in both a lenient and a strict
 * form. It also covers case-insensitive comparison and search on Windows-1251 strings, and reading
 * and writing fixed char fields that may have no terminator.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/cp1251.h"
#include "common/fixedtext.h"

using namespace vestra;

TEST(Cp1251, RoundTripsEveryDefinedByte) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x98) continue;  // the one byte without a character
    std::string one(1, static_cast<char>(b));
    // Each byte taken to UTF-8 and back must return unchanged, so both directions of the table
    // must agree.
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one)), one) << "byte " << b;
  }
}

TEST(Cp1251, KnownBytes) {
  EXPECT_EQ(W("Метан"), std::string("\xCC\xE5\xF2\xE0\xED"));
  EXPECT_EQ(W("±"), std::string("\xB1"));
  EXPECT_EQ(W("Ёё№"), std::string("\xA8\xB8\xB9"));
  // The lenient converter writes "?" for a character with no byte and for a cut sequence, and
  // keeps the bytes that come before it.
  EXPECT_EQ(Utf8ToCp1251("\xE4\xB8\xAD"), "?");  // no Windows-1251 byte
  EXPECT_EQ(Utf8ToCp1251("a\xC3"), "a?");        // cut sequence
}

TEST(Cp1251, StrictEncodingRefusesWhatHasNoByte) {
  struct Case { const char* utf8; bool ok; const char* cp1251; } cases[] = {
      {"Анализ 10.chr", true, "\xC0\xED\xE0\xEB\xE8\xE7 10.chr"},
      {"", true, ""},
      {"a\xE4\xB8\xAD.chr", false, nullptr},  // CJK character
      {"a\xC3", false, nullptr},                // cut sequence
      {"\xF0\x9F\x98\x80", false, nullptr},  // emoji
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Utf8ToCp1251Strict(c.utf8, out), c.ok) << c.utf8;
    if (c.ok) {
      // The output is checked only on success, so nothing relies on its contents after a refusal.
      EXPECT_EQ(out, c.cp1251) << c.utf8;
    }
  }
}

TEST(Cp1251, CaseInsensitiveCompare) {
  struct Case { const char* a; const char* b; bool equal; } cases[] = {
      {"МЕТАН", "Метан", true},
      {"ЁЛКА", "ёлка", true},
      {"Nitrogen", "NITROGEN", true},
      {"Метан", "Этан", false},
      {"Метан", "Метан ", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cp1251EqualNoCase(W(c.a), W(c.b)), c.equal) << c.a << " / " << c.b;
  // Case is ignored, so the order is decided by the third letter.
  EXPECT_LT(Cp1251CompareNoCase(W("абв"), W("АБГ")), 0);
  EXPECT_TRUE(Cp1251ContainsNoCase(W("Хроматограф ГИГРОМЕТР-1"), W("гигрометр")));
}

TEST(FixedText, FieldWithoutTerminatorIsReadWhole) {
  char field[5] = {'a', 'b', 'c', 'd', 'e'};
  char after[3] = {'x', 'y', 0};  // must never be read
  (void)after;
  // The read stops at the array's size, so five letters without a terminator come back whole.
  EXPECT_EQ(FieldText(field), "abcde");
  SetFieldText(field, "123456789");
  // The write keeps at most size minus one characters and terminates them: nine characters into
  // five bytes leave "1234" and a zero.
  EXPECT_EQ(FieldText(field), "1234");
  EXPECT_EQ(field[4], 0);
  SetFieldText(field, "z");
  // A shorter text zero-fills the rest of the field.
  EXPECT_EQ(std::memcmp(field, "z\0\0\0\0", 5), 0);
  // An empty view without a data pointer clears the field (no copy from null).
  SetFieldText(field, std::string_view());
  EXPECT_EQ(std::memcmp(field, "\0\0\0\0\0", 5), 0);
}
