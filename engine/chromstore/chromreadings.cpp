// The run's readings of its chromatograms (ChromReadRun, engine/chromstore/chromfile.h):
// what the run read of each file, by the name it read it under, and the
// check a write makes against it.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "engine/chromstore/chrominternal.h"

namespace vestra {

namespace {

// The files the current run read, by the name it read each under: the file
// that name led to (device and inode) and what the run read of it (while a
// ChromReadRun lives; `depth` counts the nested ones).
struct RunRead {
  std::pair<dev_t, ino_t> id{};
  ChromReading reading;
};
struct RunReadings {
  std::mutex lock;
  int depth = 0;
  std::map<std::string, RunRead> files;
};
RunReadings& Readings() {
  static RunReadings readings;
  return readings;
}

}  // namespace

std::optional<std::pair<dev_t, ino_t>> FileIdOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

void NoteRunRead(const std::string& path, std::pair<dev_t, ino_t> id, const ChromReading& reading) {
  RunReadings& r = Readings();
  const std::lock_guard<std::mutex> guard(r.lock);
  if (r.depth == 0) return;
  const auto [it, added] = r.files.emplace(ChromRunKey(path), RunRead{id, reading});
  if (!added && !it->second.reading.whole && reading.whole && it->second.id == id &&
      it->second.reading.header == reading.header)
    it->second.reading = reading;
}

void NoteRunWrite(const std::string& path, std::pair<dev_t, ino_t> id, const ChromReading& reading) {
  RunReadings& r = Readings();
  const std::lock_guard<std::mutex> guard(r.lock);
  if (r.depth > 0) r.files[ChromRunKey(path)] = RunRead{id, reading};
}

RunCheck CheckRunRead(const std::string& path, int fd, const ChromReading* now) {
  RunReadings& r = Readings();
  const std::lock_guard<std::mutex> guard(r.lock);
  if (r.depth == 0) return RunCheck::NoRun;
  const auto it = r.files.find(ChromRunKey(path));
  if (it == r.files.end()) return RunCheck::NotRead;
  if (now == nullptr || fd < 0) return RunCheck::Changed;
  const RunRead& read = it->second;
  struct stat named {};
  if (FileIdOf(fd) != read.id || ::stat(path.c_str(), &named) != 0 ||
      std::make_pair(named.st_dev, named.st_ino) != read.id)
    return RunCheck::Changed;
  if (!read.reading.whole) return read.reading.header == now->header ? RunCheck::AsRead : RunCheck::Changed;
  return read.reading == *now ? RunCheck::AsRead : RunCheck::Changed;
}

std::string ChromRunKey(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

bool ChromReadInRun(const std::string& path) {
  RunReadings& r = Readings();
  const std::lock_guard<std::mutex> guard(r.lock);
  return r.depth == 0 || r.files.count(ChromRunKey(path)) > 0;
}

ChromReadRun::ChromReadRun() {
  RunReadings& r = Readings();
  const std::lock_guard<std::mutex> guard(r.lock);
  ++r.depth;
}

ChromReadRun::~ChromReadRun() {
  RunReadings& r = Readings();
  const std::lock_guard<std::mutex> guard(r.lock);
  if (--r.depth == 0) r.files.clear();
}

}  // namespace vestra
