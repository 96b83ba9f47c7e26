// Every write into chromatograms, as one transaction with one commit point.
//
// The writes of one operation (a pair's protocols, the run's error
// protocol, one file's protocol or water content) go through
// WriteChromFiles, in these steps:
//   Open            each file by the name the run read it under;
//   LockAll         the exclusive lock of every file, in the order of their
//                   device and inode numbers (every process follows it, so
//                   that two operations never wait for each other; each
//                   wait within the run's bound);
//   CheckAll        every file as the run read it (name, device and inode,
//                   size, header, result section and tail) and what the
//                   operation changes in it: a file Changed or Held stops
//                   the operation before anything is written;
//   KeepOldImages   every file's old image into its undo record, synced
//                   with its folder, before the first file is touched;
//   WriteNewImages  each file looked at once more, then its new image
//                   written and synced; then every name must still lead to
//                   the file written (a rename takes no lock);
//   Commit          every record still the operation's, then its commit mark
//                   made and synced with its folder: the one commit point;
//   CleanUp         the records removed, then the mark.
// Any failure before the commit point puts every old image back
// (PutBackAll): the operation leaves no file written, and says why. A kill
// before it leaves the records, which the next open of each file plays
// back; at or after it, every file holds its new image, and a record left
// behind is removed unplayed (engine/chromstore/chromundo.h). The run's reading of a
// file becomes what it wrote only once the operation is committed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/chromstore/chromfile.h"

namespace vestra {

// One file of an operation's writes: its name, and what the write-back
// changes in the file as it is then (false: the file is left as it is).
// `fd`, when given, is the descriptor the file was read through (the open
// image's): the write goes into that file, under the name's checks.
struct ChromFileChange {
  std::string path;
  std::function<bool(TChromFile&)> change;
  int fd = -1;
};

// What the writes of an operation came to.
struct ChromFilesWrite {
  // Written when the operation was committed, Unchanged when nothing was to
  // be written; else the outcome of the file that stopped it (`stoppedAt`).
  ChromWriteOutcome outcome;
  int stoppedAt = -1;
  // Each file's own outcome: Written (committed; `leftBehind` says what
  // stayed), Unchanged (left alone, not reached, or its old image put back),
  // NotRead or Unreadable (passed over), Foreign (another program's bytes
  // kept), Failed (its old image could not be put back: its record stays
  // for the next open), or the stopping outcome.
  std::vector<ChromWriteOutcome> each;
  // The operation stopped once images had gone in, and every old image was
  // put back (files Foreign or Failed say where not).
  bool undone = false;
  // The file that stopped the operation holds what the run read of it: its
  // old image put back whole, or nothing of it overwritten.
  bool stoppedAsRead = false;
};

// Writes the files of one operation whole or not at all (the steps above).
// A file the run has no whole reading of (or, with no run under way, one
// that cannot be read) is passed over. Where the file system gives no
// locks, all the checks still come before the first write.
ChromFilesWrite WriteChromFiles(const std::vector<ChromFileChange>& files);

}  // namespace vestra
