// Texts inside packed records: zero-terminated, zero-padded char arrays.
// A text that fills its whole field without a terminator is legal and is
// read up to the end of the field, never beyond.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vestra {

// The text held in a field of `size` bytes (stops at the first zero byte or
// at the end of the field).
std::string FieldText(const char* field, std::size_t size);

// Stores `text` into a field of `size` bytes: at most size-1 bytes of text,
// the rest zero-filled, so the field always ends with a terminator.
void SetFieldText(char* field, std::size_t size, std::string_view text);

template <std::size_t N>
inline std::string FieldText(const char (&field)[N]) { return FieldText(field, N); }

template <std::size_t N>
inline void SetFieldText(char (&field)[N], std::string_view text) { SetFieldText(field, N, text); }

}  // namespace vestra
