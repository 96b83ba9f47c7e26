#!/usr/bin/env bash
# Builds the program with each seeded write-back fault in turn, in a
# throw-away copy of this checkout, and runs the write-back's tables on it:
# each fault must fail cells. Not part of the test command (each fault is a
# build of its own); its figures are kept in docs/development.md.
#
#   scripts/seeded-faults.sh [FAULT...]     (default: every fault)
#
# Per fault it prints the engine power-cut tables' lines ("power-cut cells:
# N, failed: M"), the failing engine tests with their failure counts and,
# with WRITETABLE=1, the process-level write-back table's summary line and
# its failed cells by column (VESTRA_TABLE_CELLS, passed on, keeps only the
# cells whose names hold one of its texts, as in the test).
set -euo pipefail
cd "$(dirname "$0")/.."
src="$PWD"
work="${SEEDED_WORK:-/tmp/vestra-seeded}"
jobs="${JOBS:-4}"

faults=(cut-first removed-before-sync folder-unsynced mark-by-path two-links sweep-early ignore-mark
        last-image-late owner-only cut-mark-whole mark-names-unchecked sweep-folder-away earlier-mark-ignored
        folder-error-no-mark sweep-any-owner)
(($#)) && faults=("$@")

# Each fault: a Python edit of the copy's sources (a fault whose text no
# longer matches the code fails the script, naming it).
edit() {  # edit FILE OLD NEW
  python3 - "$1" "$2" "$3" <<'PY'
import sys
path, old, new = sys.argv[1:4]
text = open(path).read()
if old not in text:
    sys.exit(f"seeded fault: text not found in {path}: {old[:70]!r}")
open(path, "w").write(text.replace(old, new, 1))
PY
}

seed() {
  case "$1" in
    cut-first)  # the play-back cuts the file before it writes, with one sync at the end
      edit engine/chromstore/chromundo.cpp '  struct stat st {};
  if (!WriteAll(fd, image.tail.data()' '  if (ChromWriteBackCalls().truncate(fd, static_cast<off_t>(image.fileSize)) != 0) return false;
  struct stat st {};
  if (!WriteAll(fd, image.tail.data()'
      edit engine/chromstore/chromundo.cpp '!WriteAll(fd, image.header.data(), image.header.size(), 0) || !UndoSync(fd) || ::fstat(fd, &st) != 0)' '!WriteAll(fd, image.header.data(), image.header.size(), 0) || ::fstat(fd, &st) != 0)'
      edit engine/chromstore/chromundo.cpp '  if (static_cast<uint64_t>(st.st_size) <= image.fileSize) return true;' '  if (static_cast<uint64_t>(st.st_size) <= image.fileSize) return UndoSync(fd);' ;;
    removed-before-sync)  # the record removed before the restored image is synced
      edit engine/chromstore/chromundo.cpp '  if (!UndoSync(fd)) return fails(RestoreCall::Sync);
  if (::fstat(fd, &st) != 0)' '  if (::fstat(fd, &st) != 0)'
      edit engine/chromstore/chromundo.cpp '  return UndoSync(fd) || fails(RestoreCall::Sync);' '  return true;'
      edit engine/chromstore/undoplayback.cpp '  return RemoveMet(*met, meaning, path);
}' '  const UndoOutcome removed = RemoveMet(*met, meaning, path);
  UndoSync(file.fd);
  return removed;
}' ;;
    folder-unsynced)  # a record's folder not synced once the record is made
      edit engine/chromstore/chromundo.cpp 'UndoSync(rec.get()) && UndoSync(dir.get()) && ::fstat(rec.get(), &own) == 0;' 'UndoSync(rec.get()) && ::fstat(rec.get(), &own) == 0;' ;;
    mark-by-path)  # the mark looked for by the absolute path the record names
      edit engine/chromstore/commitmark.cpp '  if (auto look = judge(dir, FolderPathOf(dir) + "/" + markName)) return *look;' ''
      edit engine/chromstore/commitmark.cpp '  if (!operation.markFromRecord.empty()) {' '  if (false) {'
      edit engine/chromstore/commitmark.cpp '    if (st.st_dev == own.st_dev && st.st_ino == own.st_ino) return std::nullopt;' '' ;;
    two-links)  # a mark with two names accepted
      edit engine/chromstore/commitmark.cpp '  mark.present = true;
  mark.st = entry;' '  mark.present = true;
  entry.st_nlink = 1;
  mark.st = entry;'
      edit engine/chromstore/commitmark.cpp '  if (mark.why = UntrustedFileReason(mark.st, nullptr); !mark.why.empty()) return mark;
  if (static_cast' '  mark.st.st_nlink = 1;
  if (mark.why = UntrustedFileReason(mark.st, nullptr); !mark.why.empty()) return mark;
  if (static_cast' ;;
    sweep-early)  # the sweep removes a whole mark whose records are not all gone
      edit engine/chromstore/commitmark.cpp '    for (std::size_t i = 0; i < mark.records.size(); ++i)
      if (RecordLeft(dir, mark.records[i], i < mark.relatives.size() ? mark.relatives[i] : std::string(), mark.id,
                     path))
        return;' '    std::size_t left = 0;
    for (std::size_t i = 0; i < mark.records.size(); ++i)
      if (RecordLeft(dir, mark.records[i], i < mark.relatives.size() ? mark.relatives[i] : std::string(), mark.id,
                     path))
        ++left;
    if (left == mark.records.size()) return;' ;;
    ignore-mark)  # the play-back never asks for the mark
      edit engine/chromstore/undoplayback.cpp '  const ChromCommitLook look = OperationCommitted(met, file);' '  const ChromCommitLook look{};' ;;
    last-image-late)  # the last image synced only once the mark is made
      edit engine/chromstore/chromwrite.cpp '  if (!WriteAt(fd_, p.tail, old.tailOffset) || !WriteAt(fd_, p.head, 0) || !SyncFile(fd_))' '  if (!WriteAt(fd_, p.tail, old.tailOffset) || !WriteAt(fd_, p.head, 0) || (!deferLastSync && !SyncFile(fd_)))'
      edit engine/chromstore/chromwrite.cpp '// ---- One file'"'"'s write-back ----' 'static bool deferLastSync = false;
static int deferredFd = -1;
// ---- One file'"'"'s write-back ----'
      edit engine/chromstore/chromwrite.cpp '    const ChromWriteOutcome written = file.WriteNewImage();' '    deferLastSync = i == toWrite_.back();
    if (deferLastSync) deferredFd = entries_[i].fd;
    const ChromWriteOutcome written = file.WriteNewImage();
    deferLastSync = false;'
      edit engine/chromstore/chromwrite.cpp '  if (MakeChromCommitMark(operation_, records, stays) || stays) return true;' '  if (MakeChromCommitMark(operation_, records, stays) || stays) {
    SyncFile(deferredFd);
    return true;
  }' ;;
    owner-only)  # any regular file of the mark's name commits, whatever its names and content, where its
                 # owner may write the chromatogram
      edit engine/chromstore/commitmark.cpp '  if (mark.why = UntrustedFileReason(entry, nullptr); !mark.why.empty()) return mark;
  const OwnedFd fd(' '  if (!S_ISREG(entry.st_mode)) {
    mark.why = "-";
    return mark;
  }
  const OwnedFd fd('
      edit engine/chromstore/commitmark.cpp '  if (mark.why = UntrustedFileReason(mark.st, nullptr); !mark.why.empty()) return mark;
  if (static_cast' '  if (static_cast'
      edit engine/chromstore/commitmark.cpp '  const std::string_view nameId = std::string_view(name).substr(std::min(name.size(), kCommitMarkPrefix.size()));
  switch (ParseChromCommitMark(' '  if (!trust.sweep && OwnerTrusted(met.st.st_uid, '"'"'2'"'"', trust)) {
    file.kind = Kind::Mark;
    file.layout = '"'"'1'"'"';
    return file;
  }
  const std::string_view nameId = std::string_view(name).substr(std::min(name.size(), kCommitMarkPrefix.size()));
  switch (ParseChromCommitMark(' ;;
    cut-mark-whole)  # a mark cut short taken as whole: the records its complete lines name
      edit engine/chromstore/commitmark.cpp '  const std::size_t endAt = kept.rfind(kMarkEnd);
  const std::size_t tail = kMarkEnd.size() + 8 + 1;
  if (endAt == std::string_view::npos || endAt < headSize || kept.size() != endAt + tail || kept.back() != '"'"'\n'"'"' ||
      kept[endAt - 1] != '"'"'\n'"'"')
    return MarkContent::CutShort;
  const uint32_t sum = ChromUndoChecksum(reinterpret_cast<const uint8_t*>(kept.data()), endAt);
  if (kept.substr(endAt + kMarkEnd.size(), 8) != Hex8(sum)) return MarkContent::CutShort;' '  std::size_t endAt = kept.rfind(kMarkEnd);
  if (endAt == std::string_view::npos || endAt < headSize) endAt = kept.rfind('"'"'\n'"'"') + 1;' ;;
    mark-names-unchecked)  # a mark's id and record names not compared with its name's and the record's
      edit engine/chromstore/commitmark.cpp '  if (!file.id.empty() && file.id != nameId) {' '  if (false) {'
      edit engine/chromstore/commitmark.cpp '  if (std::none_of(mark.records.begin(), mark.records.end(),
                   [&](const std::string& line) { return NamesRecord(line, recordName); })) {' '  if (false) {' ;;
    sweep-folder-away)  # the sweep removes a mark while a folder it names is not there
      edit engine/chromstore/commitmark.cpp '    if (errno == ENOENT) missing = folder;
    // A folder that is not there (moved, not mounted), or that cannot be
    // opened, may still hold it.
    return true;' '    return errno != ENOENT;' ;;
    earlier-mark-ignored)  # a mark of the previous layout ("VESTRAC1") taken as no mark
      edit engine/chromstore/commitmark.cpp '  if (kept.substr(0, kEarlierMarkMagic.size()) == kEarlierMarkMagic) {' '  if (false) {' ;;
    folder-error-no-mark)  # any failure to open the folder a record names taken as no mark there
      edit engine/chromstore/commitmark.cpp '      if (openError == ENOENT) return std::nullopt;' '      return std::nullopt;' ;;
    sweep-any-owner)  # the sweep without the owner rule: a spent mark of any account removed
      edit engine/chromstore/commitmark.cpp '  if (trust.sweep) return owner == ::geteuid() || owner == 0;' '  if (trust.sweep) return true;' ;;
    *) echo "unknown fault $1" >&2; exit 2 ;;
  esac
}

# One copy of HEAD and one build folder for every fault: each fault is
# seeded into the clean copy and built incrementally.
git -C "$src" worktree remove --force "$work" 2>/dev/null || rm -rf "$work"
git -C "$src" worktree add -q --detach "$work" HEAD
trap 'git -C "$src" worktree remove --force "$work"' EXIT
cd "$work"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DVESTRA_WERROR=OFF "${launcher[@]}" >/dev/null
targets=(tests_engine)
[ "${WRITETABLE:-0}" = 1 ] && targets+=(tests_sharedstate_writetable vestra_writesteps CorvanixVestra chromsim)
for fault in "${faults[@]}"; do
  git checkout -q -- .
  seed "$fault"
  cmake --build build -j "$jobs" --target "${targets[@]}" >build.log 2>&1 || { tail -20 build.log; exit 1; }
  echo "== $fault"
  build/bin/tests_engine --gtest_filter='ChromPair*:*PowerCut*' >engine.log 2>&1 || true
  grep -h "power-cut cells" engine.log || true
  grep -hE "^[a-z].*: [0-9]+ cells, failed: [1-9]" engine.log | sed 's/^/  /' || true
  grep -h "^\[  FAILED  \] .*(" engine.log | sed 's/ (.*//' | while read -r _ _ _ test; do
    n="$(awk -v t="$test" 'index($0, "[ RUN      ] " t) == 1 {on = 1} on && /Failure$/ {n++} index($0, "[  FAILED  ] " t " (") == 1 {on = 0} END {print n + 0}' engine.log)"
    echo "failed: $test ($n failures)"
  done
  if [ "${WRITETABLE:-0}" = 1 ]; then
    ctest --test-dir build -R 'Table.WriteBackTable' --output-on-failure >table.log 2>&1 || true
    grep -hE "^[0-9]+ cells|^  [0-9]+ failed: " table.log || true
  fi
done
git checkout -q -- .
