// The engine's readers of chromatograms and gas mixtures given a FIFO under
// the file's name: each returns at once with its error instead of waiting
// for a writer, and the FIFO stays as it is.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/workrecord.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "engine/mixload.h"
#include "support/fifo.h"
#include "support/tempfolder.h"

namespace {

TEST(FifoReaders, ChromatogramAndMixtureReadersRefuseAFifoAtOnce) {
  const std::vector<testsupport::FifoCase> cases = {
      {"chromatogram read", "analysis.chr",
       [](const std::string& path) {
         const bool read = vestra::ReadChromFile(path);
         vestra::FreeChromFile();
         return !read;
       }},
      {"chromatogram write-back", "analysis.chr",
       [](const std::string& path) {
         return vestra::StoreChromProtocol(path, "{\\rtf1 x}", [](INFORM_CHROM&) { return true; }).kind ==
                vestra::ChromWriteOutcome::Kind::Unreadable;
       }},
      {"chromatogram header", "analysis.chr3",
       [](const std::string& path) {
         INFORM_CHROM h;
         return !vestra::ReadChromHeaderFile(path, h, 100, [](const INFORM_CHROM&, uint64_t) {
           return std::optional<uint64_t>(100);
         });
       }},
      {"gas mixture of a run", "смесь.grd",
       [](const std::string& path) {
         auto mix = std::make_unique<TYPE_DATA_MIX_DLL>();
         return !vestra::ReadMixture(path, *mix) && mix->MixCount == 0;
       }},
      {"mixture loader", "смесь.grd",
       [](const std::string& path) {
         vestra::MixFileName = path;
         const bool opened = vestra::LoadMixFile(vestra::kMixOpen, 0);
         vestra::LoadMixFile(vestra::kMixClose, 0);
         return !opened;
       }},
  };
  testsupport::ExpectEveryReaderRefusesAFifo(cases);
}

}  // namespace
