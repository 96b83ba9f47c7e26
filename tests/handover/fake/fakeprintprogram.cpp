// A printing program for the hand-over tests: it reads the request with the
// real reader, writes what its receive buffers hold into the folder named by
// VESTRA_FAKE_DUMP, and then behaves as VESTRA_FAKE_PRINT says:
//   ack (default)  acknowledge, exit 0
//   fail           acknowledge, exit 3 (a print step that failed)
//   noack          exit 0 without acknowledging
//   crash          abort without acknowledging
//   slow           wait for the file "release" in the dump folder, then ack
//                  (end when the folder is gone)
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "printer/handover/receivebuffers.h"
#include "printer/handover/requestreader.h"

using namespace vestra;

namespace {

std::string g_dump;

void Dump(const std::string& name, const void* data, std::size_t size) {
  std::ofstream out(g_dump + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

template <typename T>
void DumpRecord(const std::string& name, const T& rec) { Dump(name, &rec, sizeof rec); }

template <typename T>
void DumpLines(const std::string& name, const T* lines, int32_t count) {
  Dump(name, lines, sizeof(T) * static_cast<std::size_t>(count > 0 ? count : 0));
}

void DumpBuffers() {
  DumpRecord("request.bin", PrintRequest);
  DumpRecord("printer.bin", PrinterData);
  const uint8_t method = PrintRequest.bMethod;
  switch (static_cast<TReportKind>(PrintRequest.bReportKind)) {
    case TReportKind::rk_CALC:
    case TReportKind::rk_CALC_PASPORT: {
      DumpRecord("header.bin", CalcData);
      if (method == 2) {
        DumpRecord("calc59.bin", CalcData_59);
        DumpLines("lines59.bin", CalcDataOneComp_59, CalcData.iCountComp);
      }
      DumpLines("lines.bin", CalcDataOneComp, CalcData.iCountComp);
      std::string params;
      for (int p = 0; p < (method == 7 ? 3 : 1); ++p) {
        params.append(reinterpret_cast<const char*>(&Param[p]), sizeof Param[p]);
        params.append(reinterpret_cast<const char*>(&ParamKCAL[p]), sizeof ParamKCAL[p]);
      }
      Dump("params.bin", params.data(), params.size());
      if (SummaDataRead) DumpRecord("summa.bin", SummaData);
      break;
    }
    case TReportKind::rk_GRAD:
      DumpRecord("header.bin", GradData);
      DumpLines("lines.bin", GradDataOneComp, GradData.iCountComp);
      break;
    case TReportKind::rk_ACCURACY:
      DumpRecord("header.bin", AccuracyData);
      DumpLines("lines.bin", AccuracyDataOneComp, AccuracyData.iCountComp);
      break;
    case TReportKind::rk_CONTROL:
      DumpRecord("header.bin", ControlData);
      if (method == 8) {
        DumpLines("lines.bin", ControlDataOneComp_76, ControlData.iCountComp);
      } else {
        DumpLines("lines.bin", ControlDataOneComp, ControlData.iCountComp);
      }
      break;
    case TReportKind::rk_FIRSTGRAD:
      DumpRecord("header.bin", FirstGradData);
      DumpLines("lines.bin", FirstGradDataOneComp, FirstGradData.iCountComp);
      break;
    case TReportKind::rk_STABGRAD:
      DumpRecord("header.bin", StabGradData);
      DumpLines("lines.bin", StabGradDataOneComp, StabGradData.iCountComp);
      break;
    case TReportKind::rk_LIBRARY: DumpRecord("library.bin", LibraryData); break;
    case TReportKind::rk_ARCHIVE: DumpRecord("archive.bin", ArchiveData); break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* dump = std::getenv("VESTRA_FAKE_DUMP");
  const char* mode = std::getenv("VESTRA_FAKE_PRINT");
  g_dump = dump != nullptr ? dump : ".";
  const std::string how = mode != nullptr ? mode : "ack";
  std::ofstream(g_dump + "/starts.txt", std::ios::app) << "started\n";  // one line per start
  HandoverSession session;
  const RequestStatus status = session.Open(argc > 1 ? argv[1] : "");
  const std::string statusText = std::to_string(static_cast<int>(status));
  Dump("status.txt", statusText.data(), statusText.size());
  if (status == RequestStatus::Ready) DumpBuffers();
  if (how == "crash") std::abort();
  if (how == "noack") return 0;
  if (how == "slow") {
    while (::access((g_dump + "/release").c_str(), F_OK) != 0) {
      if (::access(g_dump.c_str(), F_OK) != 0) return 4;  // the test is over
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  session.Acknowledge();
  return how == "fail" ? 3 : 0;
}
