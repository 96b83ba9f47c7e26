// The floor of filling and saving the archive-sized sheet (xlsrecords.h):
// its records streamed into a buffer and written as a synced replacement.
//   vestra_xls_floor FILE [STATS]
// STATS receives the peak memory beyond the program's start ("peak_kb N").
#include "bench/floor/xlsrecords.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const long start = vestra::bench::PeakKb();
  std::vector<uint8_t> stream;
  vestra::bench::StreamArchiveRecords(stream);
  if (!vestra::bench::WriteSyncedReplacement(argv[1], stream)) return 1;
  if (argc == 3 && !vestra::bench::WritePeak(argv[2], start)) return 1;
  return 0;
}
