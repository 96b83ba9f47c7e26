// The floor of an automatic run: a process that loads the ten calculation
// libraries (linked as the main program links them), reads the two
// chromatograms of the run and writes the same bytes back, and ends.
//   vestra_autorun_floor FILE1 FILE2
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  // The ten libraries are needed entries of this program (linked without
  // --as-needed), so the loader maps and relocates all of them at start.
  for (int i = 1; i < argc; ++i) {
    std::vector<char> bytes;
    {
      std::ifstream in(argv[i], std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream out(argv[i], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
