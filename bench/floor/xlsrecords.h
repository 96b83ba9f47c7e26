// The floor of writing the archive-sized sheet: its BIFF8 records made
// straight from the values into one buffer, without a model of the cells,
// and the buffer written as a synced replacement of the file (temporary
// file in the same folder, synced, renamed over the file, folder synced),
// as a save of the workbook layer does. The globals are the least a reader
// needs (one font, one cell format, the sheet, the one shared string); the
// sheet has the cell records of the layer's file (ROW blocks of 32 rows,
// NUMBER and LABELSST): the same bytes but for the compound file around
// them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/xlssheet.h"

namespace vestra::bench {

class RecordBuffer {
 public:
  std::vector<uint8_t> bytes;
  void Record(uint16_t id, std::initializer_list<uint16_t> words) {
    Head(id, words.size() * 2);
    for (uint16_t w : words) U16(w);
  }
  void Head(uint16_t id, std::size_t size) {
    U16(id);
    U16(static_cast<uint16_t>(size));
  }
  void U16(unsigned v) {
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Double(double d) {
    uint8_t b[8];
    std::memcpy(b, &d, 8);
    bytes.insert(bytes.end(), b, b + 8);
  }
};

inline void StreamArchiveRecords(std::vector<uint8_t>& out) {
  RecordBuffer b;
  b.bytes.reserve(static_cast<std::size_t>(kSheetRows) * (20 + 18 * (kSheetValueColumns + 1)) + 4096);
  b.Record(0x0809, {0x0600, 0x0005, 0x0DBB, 0x07CC, 0x80C9, 0, 0x0206, 0});  // BOF
  b.Record(0x0042, {1200});                                                 // CODEPAGE
  b.Head(0x0031, 14 + 2 + 5);                                               // FONT
  b.bytes.insert(b.bytes.end(), {200, 0, 0, 0, 0xFF, 0x7F, 0x90, 1, 0, 0, 0, 0, 0, 0, 5, 0});
  b.bytes.insert(b.bytes.end(), {'A', 'r', 'i', 'a', 'l'});
  for (int i = 0; i < 16; ++i) b.Record(0x00E0, {0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0x20C0});  // style XFs
  b.Record(0x00E0, {0, 0, 0x0001, 0x20, 0xF8, 0, 0, 0, 0, 0x20C0});                            // cell XF
  const std::size_t boundSheet = b.bytes.size() + 4;
  b.Head(0x0085, 6 + 2 + 5);  // BOUNDSHEET "Архив" would be wide; a Latin name keeps it short
  b.U32(0);
  b.U16(0);
  b.bytes.insert(b.bytes.end(), {5, 0, 'A', 'r', 'c', 'h', 'v'});
  b.Head(0x00FC, 8 + 3 + 2);  // SST: one string
  uint32_t dashes = 0;
  for (int r = 0; r < kSheetRows; ++r)
    for (int c = 1; c <= kSheetValueColumns; ++c) dashes += SheetDash(r, c);
  b.U32(dashes);
  b.U32(1);
  b.bytes.insert(b.bytes.end(), {2, 0, 0, ' ', '-'});
  b.Record(0x000A, {});  // EOF
  const auto sheetAt = static_cast<uint32_t>(b.bytes.size());
  std::memcpy(b.bytes.data() + boundSheet, &sheetAt, 4);

  b.Record(0x0809, {0x0600, 0x0010, 0x0DBB, 0x07CC, 0x80C9, 0, 0x0206, 0});  // BOF
  b.Head(0x0200, 14);                                                       // DIMENSIONS
  b.U32(0);
  b.U32(kSheetRows);
  b.U16(0);
  b.U16(kSheetValueColumns + 1);
  b.U16(0);
  for (int block = 0; block < kSheetRows; block += 32) {
    const int end = block + 32 < kSheetRows ? block + 32 : kSheetRows;
    for (int r = block; r < end; ++r)
      b.Record(0x0208, {static_cast<uint16_t>(r), 0, kSheetValueColumns + 1, 255, 0, 0, 0x0100, 15});
    for (int r = block; r < end; ++r) {
      for (int c = 0; c <= kSheetValueColumns; ++c) {
        if (c > 0 && SheetDash(r, c)) {
          b.Record(0x00FD, {static_cast<uint16_t>(r), static_cast<uint16_t>(c), 16, 0, 0});
          continue;
        }
        b.Head(0x0203, 14);
        b.U16(static_cast<unsigned>(r));
        b.U16(static_cast<unsigned>(c));
        b.U16(16);
        b.Double(c == 0 ? SheetDate(r) : SheetValue(r, c));
      }
    }
  }
  b.Record(0x023E, {0x06B6, 0, 0, 64, 0, 0, 0, 0, 0});  // WINDOW2
  b.Record(0x000A, {});                                 // EOF
  out = std::move(b.bytes);
}

// `data` as a synced replacement of `file`.
inline bool WriteSyncedReplacement(const std::string& file, const std::vector<uint8_t>& data) {
  const std::string temp = file + ".floor";
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(out, data.data() + done, data.size() - done);
    if (n <= 0) {
      ::close(out);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(out) != 0 || ::close(out) != 0) return false;
  if (std::rename(temp.c_str(), file.c_str()) != 0) return false;
  const std::string folder = file.substr(0, file.find_last_of('/') + 1);
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced;
}

// Peak resident memory of this process so far, in kB (VmHWM).
inline long PeakKb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kb;
}

// Writes "peak_kb N" (the peak beyond `startKb`) to `statsFile`.
inline bool WritePeak(const char* statsFile, long startKb) {
  std::FILE* f = std::fopen(statsFile, "w");
  if (f == nullptr) return false;
  std::fprintf(f, "peak_kb %ld\n", PeakKb() - startKb);
  return std::fclose(f) == 0;
}

}  // namespace vestra::bench
