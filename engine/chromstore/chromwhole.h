// Whether a chromatogram read whole is one analysis as its writer left it,
// or a file torn by a write-back cut off in the middle: the new protocol
// and tables written behind the old header, whose undo record lies beside
// another name of the file (a hard link in another folder), so that the
// read through this name found none to play back. Such a file must not be
// computed or take an error protocol: a write into it would make its
// record, which can still put it right through the name it lies beside,
// one that no longer matches the file.
#pragma once

#include <cstdint>
#include <vector>

namespace vestra {

class TChromFile;

// The bytes the header places behind the result section: the protocol,
// then the sections after it (any of them may be empty).
struct ChromTail {
  const std::vector<uint8_t>* protocol = nullptr;
  std::vector<const std::vector<uint8_t>*> after;
};

// False when the tail shows the shape a cut-off write-back leaves: an RTF
// protocol cut short (unless it has the most bytes this system writes,
// where earlier programs cut a longer one), or followed inside its section
// by other bytes than padding (NUL, blank, CR, LF), or a protocol ("{\rtf")
// where the first section after the protocol begins. A protocol that is no
// RTF document is not judged.
bool ChromTailIsWhole(const ChromTail& tail);

// ChromTailIsWhole for the open image `file`.
bool ChromImageIsWhole(const TChromFile& file);

}  // namespace vestra
