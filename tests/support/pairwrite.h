// The pair write of the write-back tests: both files read by one run, then
// the run's protocol written into both, each naming the other as its
// parallel, through the engine's own pair write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/cp1251.h"
#include "common/fixedtext.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "engine/protocol.h"
#include "engine/rtfdoc.h"
#include "engine/shellglobals.h"

namespace testsupport {

struct PairWrite {
  bool ok = false;
  std::string error;  // LastErrorText (UTF-8)
};

// Writes the pair a, b; `afterReads` runs between the reads and the write.
inline PairWrite WritePairProtocols(const std::string& a, const std::string& b,
                                    const std::function<void()>& afterReads = {}) {
  vestra::StartOperation();
  vestra::RunChromNames = {a, b, ""};
  vestra::RunResultNames = vestra::RunChromNames;
  vestra::RunChromWritten = {};
  vestra::LastErrorText.clear();
  const vestra::ChromReadRun run;
  for (const std::string& p : {a, b}) {
    if (!vestra::ReadChromFile(p)) return {};
    vestra::FreeChromFile();
  }
  if (afterReads) afterReads();
  vestra::RtfDocument doc;
  for (int i = 0; i < 20; ++i) doc.AddLine("Протокол расчета пары, строка " + std::to_string(i));
  const auto nameOf = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  const std::string names[2] = {nameOf(b), nameOf(a)};
  int32_t bits = 0;
  PairWrite w;
  w.ok = vestra::WriteRunProtocols(
      doc, 2,
      [&](int k, INFORM_CHROM& h) {
        h.bCalculated = 1;
        vestra::SetFieldText(h.szParallel1, names[k == 0 ? 0 : 1].c_str());
        return true;
      },
      bits, 4);
  w.error = vestra::Cp1251ToUtf8(vestra::LastErrorText);
  return w;
}

}  // namespace testsupport
