// Work records for the calibration-control tests, built by hand: a copy of
// the reference table whose row bytes a test may patch, the analyses of the
// input stream, one or two gas mixtures, and readers of the result bytes at
// their documented offsets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calclib/core/comptable.h"
#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "common/memstream.h"
#include "common/workrecord.h"

namespace gradtest {

// Reference-table entries used by the tests.
enum Entry : int {
  kMethane = 0, kEthane = 1, kPropane = 2, kPentane = 5, kHexane = 8, kMethylpentane = 9,
  kHydrogen = 40, kCarbonMonoxide = 45, kNitrogen = 51, kCarbonDioxide = 53,
};

// A work record whose components are the given reference entries, in order
// (component position i is entry entries[i], MixIndex[i] = i), with
// `analyses` records in the input stream.
class GradWork {
 public:
  GradWork(std::vector<int> entries, int analyses) : entries_(std::move(entries)) {
    std::memcpy(table_, vestra::kComponentTable, sizeof table_);
    records_.resize(static_cast<std::size_t>(analyses));
    for (auto& rec : records_) {
      rec = TYPE_DATA_CHROM_DLL{};
      rec.CompCount = static_cast<int32_t>(entries_.size());
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::memcpy(rec.CompName[i], table_[entries_[i]].Name, sizeof table_[0].Name);
      }
    }
    for (auto* mix : {&mix1_, &mix2_}) {
      *mix = TYPE_DATA_MIX_DLL{};
      mix->MixCount = static_cast<int32_t>(entries_.size());
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      work.LibIndex[i] = entries_[i];
      work.MixIndex[i] = static_cast<int32_t>(i);
    }
    work.NumDigit = 4;
    work.LibCount = kLibCount;
    work.CompProperty = table_;
    work.MixData1 = &mix1_;
    work.MixData2 = &mix2_;
    work.StreamIn = &in_;
    work.StreamOut = &out;
  }

  TYPE_DATA_CHROM_DLL& Rec(int k) { return records_[static_cast<std::size_t>(k)]; }
  int Count() const { return static_cast<int>(records_.size()); }
  TYPE_COMP_PROPERTY& Entry(int entry) { return table_[entry]; }
  TYPE_DATA_MIX_DLL& Mix(int gas) { return gas == 2 ? mix2_ : mix1_; }

  // The same value of position i in every analysis.
  template <typename F>
  void ForAll(F f) {
    for (auto& rec : records_) f(rec);
  }
  void SetMethaneIndex(int i) {
    for (auto& rec : records_) rec.MethaneIndex = i;
  }
  void SetGradCount(int i, int32_t n) {
    for (auto& rec : records_) rec.GradCount[i] = n;
  }
  void SetCertified(int i, double conc, double error, int gas = 1) {
    Mix(gas).MixConc[i] = conc;
    Mix(gas).MixError[i] = error;
  }

  // Writes the analyses into the input stream and runs the operation.
  template <typename Fn>
  void Run(Fn fn, TMethodType code) {
    in_.Clear();
    for (const auto& rec : records_) in_.WriteRecord(rec);
    fn(&work, code);
  }

  // Text (UTF-8) of a zero-terminated field of `size` bytes at `offset` of
  // the output stream; "<outside>" when the field lies beyond the stream.
  std::string TextAt(std::size_t offset, std::size_t size) const {
    if (offset + size > out.Size()) return "<outside>";
    return vestra::Cp1251ToUtf8(
        vestra::FieldText(reinterpret_cast<const char*>(out.Memory()) + offset, size));
  }
  uint8_t ByteAt(std::size_t offset) const {
    return offset < out.Size() ? reinterpret_cast<const uint8_t*>(out.Memory())[offset] : 0xFF;
  }
  int32_t Int32At(std::size_t offset) const {
    int32_t v = -1;
    if (offset + 4 <= out.Size()) std::memcpy(&v, reinterpret_cast<const char*>(out.Memory()) + offset, 4);
    return v;
  }

  TYPE_DATA_ALL_DLL work{};
  vestra::MemoryStream out;

 private:
  std::vector<int> entries_;
  TYPE_COMP_PROPERTY table_[kLibCount];
  std::vector<TYPE_DATA_CHROM_DLL> records_;
  TYPE_DATA_MIX_DLL mix1_, mix2_;
  vestra::MemoryStream in_;
};

// Byte layout of a control result, written out by each test: header and
// line sizes, offsets of the line count, verdict, verdict flag and message
// slots, the number of slots and the two verdict sentences (UTF-8).
struct Layout {
  std::size_t header, line, countAt, verdictAt, flagAt, slotsAt;
  int slots;
  const char* positive;
  const char* negative;
};

// Reads a result at the offsets of its layout.
class ResultView {
 public:
  ResultView(const GradWork& w, const Layout& l) : w_(w), l_(l) {}
  std::string Slot(int s) const { return w_.TextAt(l_.slotsAt + 300 * static_cast<std::size_t>(s), 300); }
  // Cell at `off` of line i: the name at 0 is 25 bytes, the cells 15.
  std::string Cell(int i, std::size_t off) const {
    return w_.TextAt(LineAt(i) + off, off == 0 ? 25 : 15);
  }
  uint8_t Flag(int i, std::size_t off) const { return w_.ByteAt(LineAt(i) + off); }
  // Every slot but the listed ones is empty.
  void ExpectOnlySlots(const std::vector<int>& filled) const {
    for (int s = 0; s < l_.slots; ++s) {
      const bool want = std::find(filled.begin(), filled.end(), s) != filled.end();
      EXPECT_EQ(!Slot(s).empty(), want) << "slot " << s << ": " << Slot(s);
    }
  }
  // The frame of the result: size, count, code, verdict text and its flag.
  void ExpectFrame(uint8_t code, int lines, bool negative) const {
    EXPECT_EQ(w_.out.Size(), LineAt(lines));
    EXPECT_EQ(w_.ByteAt(20), code);
    EXPECT_EQ(w_.Int32At(l_.countAt), lines);
    EXPECT_EQ(w_.ByteAt(l_.flagAt), negative ? 1 : 0);
    EXPECT_EQ(w_.TextAt(l_.verdictAt, 100), negative ? l_.negative : l_.positive);
  }

 private:
  std::size_t LineAt(int i) const { return l_.header + l_.line * static_cast<std::size_t>(i); }
  const GradWork& w_;
  const Layout& l_;
};

// Name of a reference entry in UTF-8.
inline std::string EntryName(int entry) {
  return vestra::Cp1251ToUtf8(vestra::FieldText(vestra::kComponentTable[entry].Name));
}

}  // namespace gradtest
