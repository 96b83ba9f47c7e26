/*
 * A growable byte buffer with one position shared by reads and writes: reads stop at the end, and
 * writes past the end grow it with zero bytes.
 */
#include "common/memstream.h"

#include <algorithm>
#include <cstring>

namespace vestra {

std::size_t MemoryStream::Read(void* out, std::size_t n) {
  if (pos_ >= data_.size() || n == 0) return 0;
  std::size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(out, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

bool MemoryStream::ReadExact(void* out, std::size_t n) {
  // The first test covers a position set beyond the end, where the subtraction would wrap.
  if (pos_ > data_.size() || data_.size() - pos_ < n) return false;
  if (n) std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

void MemoryStream::Write(const void* in, std::size_t n) {
  if (n == 0) return;
  if (pos_ + n > data_.size()) data_.resize(pos_ + n, 0);
  std::memcpy(data_.data() + pos_, in, n);
  pos_ += n;
}

void MemoryStream::LoadFrom(const void* data, std::size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  data_.assign(p, p + n);
  pos_ = 0;
}

}  // namespace vestra
