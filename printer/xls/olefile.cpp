// The compound-file (OLE2) side of an Excel 97 file, through libgsf: the
// BIFF8 stream is stored as "Workbook", and files are saved atomically.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "common/atomicfile.h"
#include "common/newfilemode.h"
#include "common/regularfile.h"
#include "printer/xls/xlsfile.h"

namespace vestra::xls {

namespace {

void InitGsf() {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

void Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
}

// Owns one GObject reference.
template <typename T>
struct Ref {
  T* p = nullptr;
  explicit Ref(T* q) : p(q) {}
  ~Ref() {
    if (p) g_object_unref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
};

}  // namespace

namespace {

// Writes the compound file into `sink`: the workbook stream goes into its
// "Workbook" child piece by piece as the records are made, and libgsf
// passes it on to the sink without keeping it. `refused` tells that the
// workbook itself cannot be written (message in `error`), not the output.
bool PutCompoundFile(const Workbook& book, GsfOutput* sink, std::string* error, bool* refused = nullptr) {
  InitGsf();
  Ref<GsfOutfile> ole(gsf_outfile_msole_new(sink));
  if (!ole.p) {
    Fail(error, "Ошибка формирования файла книги Excel");
    return false;
  }
  Ref<GsfOutput> child(gsf_outfile_new_child(ole.p, "Workbook", FALSE));
  if (!child.p) {
    Fail(error, "Ошибка формирования файла книги Excel");
    return false;
  }
  std::size_t written = 0;
  bool pieceLost = false;
  const StreamPiece put = [&](const uint8_t* data, std::size_t n) {
    written += n;
    pieceLost = pieceLost || !gsf_output_write(child.p, n, data);
    return !pieceLost;
  };
  if (!WriteWorkbookStream(book, put, nullptr, error)) {
    if (refused) *refused = !pieceLost;
    // Closed so that libgsf lets go of its objects; the output is dropped.
    gsf_output_close(child.p);
    gsf_output_close(GSF_OUTPUT(ole.p));
    return false;
  }
  // A stream under 4096 bytes would live in the compound file's mini
  // stream, which some readers of workbooks do not expect: zeros after the
  // last EOF keep it in ordinary sectors.
  bool ok = true;
  if (written < 4096) {
    const std::vector<uint8_t> zeros(4096 - written, 0);
    ok = gsf_output_write(child.p, zeros.size(), zeros.data());
  }
  ok = gsf_output_close(child.p) && ok;
  ok = gsf_output_close(GSF_OUTPUT(ole.p)) && ok;
  if (!ok) Fail(error, "Ошибка формирования файла книги Excel");
  return ok;
}

}  // namespace

bool WriteWorkbookFile(const Workbook& book, std::vector<uint8_t>& file, std::string* error) {
  InitGsf();
  Ref<GsfOutput> sink(gsf_output_memory_new());
  if (!PutCompoundFile(book, sink.p, error)) return false;
  if (!gsf_output_is_closed(sink.p) && !gsf_output_close(sink.p)) {
    Fail(error, "Ошибка формирования файла книги Excel");
    return false;
  }
  const auto size = static_cast<std::size_t>(gsf_output_size(sink.p));
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.p));
  file.assign(bytes, bytes + size);
  return true;
}

namespace {

// The "Workbook" stream of a compound file read from `input`, then parsed.
bool ReadWorkbookInput(GsfInput* input, Workbook& book, std::string* error) {
  const std::string notBook = "Файл не является книгой Excel 97";
  GError* gerr = nullptr;
  Ref<GsfInfile> ole(gsf_infile_msole_new(input, &gerr));
  if (gerr) g_error_free(gerr);
  if (!ole.p) {
    Fail(error, notBook);
    return false;
  }
  Ref<GsfInput> child(gsf_infile_child_by_name(ole.p, "Workbook"));
  if (!child.p) {
    Ref<GsfInput> old(gsf_infile_child_by_name(ole.p, "Book"));
    Fail(error, old.p ? "Книги Excel 5.0/95 не поддерживаются" : notBook);
    return false;
  }
  const gsf_off_t streamSize = gsf_input_size(child.p);
  if (streamSize < 0 || static_cast<std::size_t>(streamSize) > kMaxWorkbookFileSize) {
    Fail(error, notBook);
    return false;
  }
  std::vector<uint8_t> stream(static_cast<std::size_t>(streamSize));
  if (!stream.empty() && !gsf_input_read(child.p, stream.size(), stream.data())) {
    Fail(error, "Файл книги Excel повреждён или имеет неизвестный формат");
    return false;
  }
  return ParseWorkbookStream(stream.data(), stream.size(), book, error);
}

}  // namespace

bool ReadWorkbookFile(const uint8_t* data, std::size_t size, Workbook& book, std::string* error) {
  InitGsf();
  Ref<GsfInput> input(gsf_input_memory_new(data, static_cast<gsf_off_t>(size), FALSE));
  if (!input.p) {
    Fail(error, "Файл не является книгой Excel 97");
    return false;
  }
  return ReadWorkbookInput(input.p, book, error);
}

bool SaveWorkbook(const Workbook& book, const std::string& path, std::string* error, LinkRule links) {
  // The compound file goes straight into the temporary file of the
  // replacement; nothing of it is held in memory on the way.
  std::string buildError;
  bool refused = false;
  const bool saved = ReplaceFileAtomicallyWith(
      path,
      [&](int fd) {
        const int own = ::dup(fd);
        FILE* file = own < 0 ? nullptr : fdopen(own, "wb");
        if (file == nullptr) {
          if (own >= 0) ::close(own);
          return false;
        }
        bool ok;
        {
          InitGsf();
          // The output leaves the stream open: it is flushed and closed here.
          Ref<GsfOutput> sink(gsf_output_stdio_new_FILE(path.c_str(), file, TRUE));
          ok = sink.p != nullptr;
          if (ok && !PutCompoundFile(book, sink.p, &buildError, &refused)) ok = false;
          if (sink.p && !gsf_output_is_closed(sink.p) && !gsf_output_close(sink.p)) ok = false;
        }
        ok = std::fflush(file) == 0 && ok;
        ok = std::fclose(file) == 0 && ok;
        return ok;
      },
      NewFileMode(path), links);
  if (saved) return true;
  Fail(error, refused ? buildError : "Ошибка записи файла " + path);
  return false;
}

bool LoadWorkbook(const std::string& path, Workbook& book, std::string* error) {
  // Opened without blocking: what is not a regular file is refused. Then read
  // from the file as the compound file needs it: only the workbook stream is
  // held in memory, never a copy of the whole file besides.
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) {
    Fail(error, "Невозможно открыть файл " + path);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<unsigned long long>(st.st_size) > kMaxWorkbookFileSize) {
    ::close(fd);
    Fail(error, "Файл не является книгой Excel 97");
    return false;
  }
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    Fail(error, "Невозможно открыть файл " + path);
    return false;
  }
  InitGsf();
  // The input owns the stream and closes it.
  Ref<GsfInput> input(gsf_input_stdio_new_FILE(path.c_str(), file, FALSE));
  if (!input.p) {
    std::fclose(file);
    Fail(error, "Невозможно открыть файл " + path);
    return false;
  }
  return ReadWorkbookInput(input.p, book, error);
}

}  // namespace vestra::xls
