// The memory stream that both sides of the calculation-library boundary use
// for the work record's input and output streams and for the report streams.
// It is one non-virtual class compiled from this one source into the main
// program and into every library, so both sides see the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vestra {

class MemoryStream {
 public:
  void Clear() { data_.clear(); pos_ = 0; }
  std::size_t Size() const { return data_.size(); }
  std::size_t Position() const { return pos_; }
  // Positions beyond the end are allowed; a later write fills the gap with
  // zeros, a later read returns 0 bytes.
  void SetPosition(std::size_t pos) { pos_ = pos; }
  // Reads up to n bytes from the position; returns how many were read.
  std::size_t Read(void* out, std::size_t n);
  // Reads exactly n bytes or nothing (returns false on a short stream).
  bool ReadExact(void* out, std::size_t n);
  // Writes n bytes at the position, growing the stream as needed.
  void Write(const void* in, std::size_t n);
  // Direct access to the whole memory block.
  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  // Replaces the contents by a copy of another stream's memory block.
  void LoadFrom(const MemoryStream& other) { data_ = other.data_; pos_ = 0; }
  void LoadFrom(const void* data, std::size_t n);

  template <typename T>
  void WriteRecord(const T& rec) { Write(&rec, sizeof(T)); }
  template <typename T>
  bool ReadRecord(T& rec) { return ReadExact(&rec, sizeof(T)); }

 private:
  std::vector<uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace vestra
