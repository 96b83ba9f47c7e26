// A chromatogram with the undo record of an interrupted write-back beside
// it (fuzz/undoinput.h), read through the engine's normal reading path: the
// record is looked for and played back (or, beside its operation's commit
// mark, removed unplayed) under the file's lock before the file is loaded,
// then the chromatogram targets' walk goes over the result.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/chromstore/chromundo.h"
#include "fuzz/chromwalk.h"
#include "fuzz/fuzzinput.h"
#include "fuzz/undoinput.h"

namespace {

bool WriteRecord(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vestra::fuzz::SkipSyncs();
  vestra::fuzz::UndoInput in = vestra::fuzz::SplitUndoInput(data, size);
  const std::string& chrom = vestra::fuzz::InputFile(in.chrom.data(), in.chrom.size(), "fuzz.chr");
  struct stat st {};
  if (::stat(chrom.c_str(), &st) != 0) return 0;
  const std::string record = vestra::fuzz::InputFolder() + "/" + vestra::ChromUndoName(st.st_ino);
  ::unlink(record.c_str());
  vestra::fuzz::ApplyUndoFlags(in, st.st_dev, st.st_ino);
  const std::string markName = vestra::fuzz::UndoCommitMarkOf(in);
  const std::string mark = markName.empty() ? std::string() : vestra::fuzz::InputFolder() + "/" + markName;
  if (!mark.empty()) {
    const std::string text = vestra::fuzz::UndoCommitMarkText(in, vestra::ChromUndoName(st.st_ino));
    WriteRecord(mark, std::vector<uint8_t>(text.begin(), text.end()));
  }
  if (WriteRecord(record, in.record)) vestra::fuzz::WalkChromFile(chrom);
  // A record left unplayed, and a mark left, go with the input.
  ::unlink(record.c_str());
  if (!mark.empty()) ::unlink(mark.c_str());
  return 0;
}
