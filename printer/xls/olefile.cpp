// The compound-file (OLE2) side of an Excel 97 file, through libgsf: the
// BIFF8 stream is stored as "Workbook", and files are saved atomically.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <fstream>
#include <mutex>

#include "common/atomicfile.h"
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

bool WriteWorkbookFile(const Workbook& book, std::vector<uint8_t>& file, std::string* error) {
  std::vector<uint8_t> stream;
  if (!BuildWorkbookStream(book, stream, error)) return false;
  // A stream under 4096 bytes would live in the compound file's mini
  // stream, which some readers of workbooks do not expect: zeros after the
  // last EOF keep it in ordinary sectors.
  if (stream.size() < 4096) stream.resize(4096, 0);
  InitGsf();
  Ref<GsfOutput> sink(gsf_output_memory_new());
  bool ok = false;
  {
    Ref<GsfOutfile> ole(gsf_outfile_msole_new(sink.p));
    if (ole.p) {
      Ref<GsfOutput> child(gsf_outfile_new_child(ole.p, "Workbook", FALSE));
      ok = child.p && gsf_output_write(child.p, stream.size(), stream.data()) &&
           gsf_output_close(child.p);
      ok = gsf_output_close(GSF_OUTPUT(ole.p)) && ok;
    }
  }
  if (!ok || (!gsf_output_is_closed(sink.p) && !gsf_output_close(sink.p))) {
    Fail(error, "Ошибка формирования файла книги Excel");
    return false;
  }
  const auto size = static_cast<std::size_t>(gsf_output_size(sink.p));
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.p));
  file.assign(bytes, bytes + size);
  return true;
}

bool ReadWorkbookFile(const uint8_t* data, std::size_t size, Workbook& book, std::string* error) {
  InitGsf();
  const std::string notBook = "Файл не является книгой Excel 97";
  Ref<GsfInput> input(gsf_input_memory_new(data, static_cast<gsf_off_t>(size), FALSE));
  if (!input.p) {
    Fail(error, notBook);
    return false;
  }
  GError* gerr = nullptr;
  Ref<GsfInfile> ole(gsf_infile_msole_new(input.p, &gerr));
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

bool SaveWorkbook(const Workbook& book, const std::string& path, std::string* error, LinkRule links) {
  std::vector<uint8_t> file;
  if (!WriteWorkbookFile(book, file, error)) return false;
  if (!ReplaceFileAtomically(path, file.data(), file.size(), DefaultFileMode(), links)) {
    Fail(error, "Ошибка записи файла " + path);
    return false;
  }
  return true;
}

bool LoadWorkbook(const std::string& path, Workbook& book, std::string* error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    Fail(error, "Невозможно открыть файл " + path);
    return false;
  }
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::size_t>(size) > kMaxWorkbookFileSize) {
    Fail(error, "Файл не является книгой Excel 97");
    return false;
  }
  std::vector<uint8_t> data(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(data.data()), size)) {
    Fail(error, "Невозможно прочитать файл " + path);
    return false;
  }
  return ReadWorkbookFile(data.data(), data.size(), book, error);
}

}  // namespace vestra::xls
