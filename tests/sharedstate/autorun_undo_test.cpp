// Undo records met by the real program on a file system without locks: a
// run held in the middle of its write-back (a preloaded pwrite waits for
// the test), a second run of the same chromatogram meanwhile, and a record
// taken away under the first run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "engine/chromstore/chromfile.h"
#include "engine/globals.h"
#include "sharedstate/gaschrom.h"
#include "sharedstate/nolockrun.h"
#include "sharedstate/programrun.h"
#include "sharedstate/programspawn.h"
#include "sharedstate/runjournal.h"
#include "shell/core/journal.h"
#include "shell/core/autorun.h"
#include "shell/core/settings.h"
#include "tools/chromsim/chromdesc.h"

namespace vestra {
namespace {

class AutoRunUndo : public NoLockRunTest {
 protected:
  std::string Make(const std::string& name, const Chrom& c) {
    const std::string desc = root_.File(name + ".txt");
    std::ofstream(desc) << Describe(c);
    std::string error;
    EXPECT_TRUE(chromsim::MakeChromFile(desc, Path(name), error)) << error;
    return Path(name);
  }
};


// The first run's write-back is held after its record and new tail are
// written, its header not. A second run of the same file plays nothing
// back: the writer lives, so the file counts as busy (not read, the run
// failed naming the record). A record taken away meanwhile (as a program
// that knows no writers would play it back) makes the first run fail: it
// reports no success for a file it did not leave whole, and the file stays
// readable.
TEST_F(AutoRunUndo, WriteBackUnderWayIsNeverPlayedBackWithoutLocks) {
  for (const bool takenAway : {false, true}) {
    SCOPED_TRACE(takenAway ? "record taken away under the first run" : "second run meanwhile");
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    std::filesystem::remove_all(Home() + "/Journals_Vestra");
    Make("a1.chr", {.time = "13.12.2026 11:20:00"});
    const std::string run = Make("a2.chr", {.time = "13.12.2026 12:00:00"});
    const std::vector<unsigned char> before = ReadBytes(run);
    const std::string held = root_.File("held"), go = root_.File("go");
    std::filesystem::remove(held);
    std::filesystem::remove(go);
    ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    const pid_t first = Start(run, {"VESTRA_HOLD_FILE=" + run, "VESTRA_HOLD_HELD=" + held, "VESTRA_HOLD_GO=" + go},
                              root_.File("first.err"), "libvestra_holdatwrite.so");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(ReachesTheHold(first, held)) << TextOfFile(root_.File("first.err"));
    // Both files' records, made before the first file was touched.
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 2u);
    const std::string own = RecordOf(run);
    if (takenAway) {
      std::ofstream(run, std::ios::binary | std::ios::in | std::ios::out)
          .write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
      ASSERT_EQ(unlink(own.c_str()), 0);
    } else {
      const std::string errors = root_.File("second.err");
      EXPECT_EQ(ExitOf(Start(run, {}, errors)), kExitUnreadable);
      const std::string text = TextOfFile(errors);
      EXPECT_NE(text.find(own), std::string::npos) << text;
      EXPECT_NE(text.find("принадлежит записи, которая еще идет (процесс "), std::string::npos) << text;
      // The cause is said once, and journalled once.
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.find("еще идет"), line.rfind("еще идет")) << line;
      std::size_t journalled = 0;
      for (const TChromEvent& e : ReadRunJournal(Home()))
        journalled += e.Text.find(own) != std::string::npos ? 1 : 0;
      EXPECT_EQ(journalled, 1u);
      EXPECT_EQ(Records(), records);  // nothing played back
    }
    const int g = open(go.c_str(), O_WRONLY);
    ASSERT_EQ(write(g, "G", 1), 1);
    close(g);
    const int status = ExitOf(first);
    ASSERT_TRUE(ReadChromFile(run)) << TextOfFile(root_.File("first.err"));
    const int calculated = ChromFile.Header().bCalculated;
    FreeChromFile();
    EXPECT_TRUE(Records().empty());
    if (takenAway) {
      EXPECT_NE(status, kExitDone);
      EXPECT_FALSE(JournalHas("положительный"));
    } else {
      EXPECT_EQ(status, kExitDone) << TextOfFile(root_.File("first.err"));
      EXPECT_TRUE(JournalHas("Выполнен расчет по М-МВИ-268-13, файлы: a2.chr, a1.chr. "
                             "Результат проверки приемлемости - положительный."));
      EXPECT_EQ(calculated, 1);
    }
  }
}

// A record the run cannot play back keeps only its own chromatogram unread.
// Beside the run's file: the run cannot read its chromatogram (state 3, one
// journal line of kind 8 naming the record, no error protocol written).
// Beside another chromatogram of the folder, here one of a week before the
// run: that file is skipped and said once, the search goes on, and the run
// computes its pair. Beside the parallel that a previous computation stored
// in the run's file: the operation fails on that parallel (state 4, one
// journal line naming the record), and no file is written. The records: a link under the record's name, an
// empty file that an account without write access to the chromatogram left
// there (in a folder the group may write), and a record of a layout no
// version of the program has made yet (as a later version would leave it
// before the program was taken back to this one).
TEST_F(AutoRunUndo, UnplayableRecordKeepsOnlyItsOwnFileUnread) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& record)> make;
    const char* cause;
  };
  const std::vector<Case> kinds = {
      {"a link", [](const std::string& r) { return symlink("elsewhere", r.c_str()) == 0; },
       "является символьной ссылкой"},
      {"another account's empty file",
       [](const std::string& r) {
         std::ofstream(r).flush();
         return chown(r.c_str(), 65534, 65534) == 0 && chmod(r.c_str(), 0644) == 0;
       },
       "принадлежит пользователю без права записи в хроматограмму"},
      {"a later version's record",
       [](const std::string& r) {
         std::vector<char> bytes(700, '\x5a');
         std::memcpy(bytes.data(), "VESTRAU9", 8);
         std::ofstream(r, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
         return chmod(r.c_str(), 0600) == 0;
       },
       "сделан более новой версией программы: эта версия его не воспроизводит и не удаляет, и хроматограмму "
       "восстановит по нему расчет версии, которая его сделала, или более новой"},
  };
  for (const Case& kind : kinds) {
    if (std::string(kind.what) != "a link" && geteuid() != 0) continue;  // chown needs root
    // Where the record lies: beside the run's own file, beside an old file
    // the search looks at, beside the parallel a previous computation
    // stored in the run's file (that re-run then fails on it).
    enum class Beside { Own, OldFile, StoredParallel };
    for (const Beside beside : {Beside::Own, Beside::OldFile, Beside::StoredParallel}) {
      const bool own = beside == Beside::Own;
      const bool stored = beside == Beside::StoredParallel;
      SCOPED_TRACE(std::string(kind.what) + (own      ? ", beside the run's file"
                                             : stored ? ", beside the stored parallel"
                                                      : ", beside an old file"));
      std::filesystem::remove_all(Folder());
      std::filesystem::create_directories(Folder());
      std::filesystem::remove_all(Home() + "/Journals_Vestra");
      const std::string old = Make("a0-old.chr", {.time = "06.12.2026 12:00:00"});
      const std::string partner = Make("a1.chr", {.time = "13.12.2026 11:20:00"});
      const std::string run =
          stored ? Make("a2.chr", {.time = "13.12.2026 12:00:00", .parallel1 = "a1.chr", .calculated = 1})
                 : Make("a2.chr", {.time = "13.12.2026 12:00:00"});
      const std::vector<unsigned char> before = ReadBytes(run);
      const std::vector<unsigned char> partnerBefore = ReadBytes(partner);
      struct stat st {};
      ASSERT_EQ(stat((own ? run : stored ? partner : old).c_str(), &st), 0);
      const std::string record = Path(ChromUndoName(st.st_ino));
      ASSERT_TRUE(kind.make(record));
      const std::string errors = root_.File("run.err");
      const int status = ExitOf(Start(run, {}, errors));
      const std::string text = TextOfFile(errors);
      std::vector<TChromEvent> said;
      for (const TChromEvent& e : ReadRunJournal(Home()))
        if (e.Text.find(record) != std::string::npos) said.push_back(e);
      ASSERT_EQ(said.size(), 1u) << text;
      EXPECT_EQ(said[0].Kind, stored ? ek_AUTORESULT : ek_READERROR);
      EXPECT_NE(said[0].Text.find(kind.cause), std::string::npos) << said[0].Text;
      EXPECT_EQ(said[0].Text.find("удалите"), std::string::npos) << said[0].Text;
      if (own) {
        EXPECT_EQ(status, kExitUnreadable) << text;
        EXPECT_EQ(said[0].Text.rfind("Расчет после анализа. Ошибка чтения файла хроматограммы a2.chr: файл отката "
                                     "прерванной записи " + record + " (владелец ",
                                     0),
                  0u)
            << said[0].Text;
        EXPECT_NE(text.find(record), std::string::npos) << text;
        EXPECT_EQ(ReadBytes(run), before);  // no error protocol
        EXPECT_FALSE(JournalHas("Выполнен расчет"));
      } else if (stored) {
        EXPECT_EQ(status, kExitFailed) << text;
        EXPECT_EQ(said[0].Text.rfind("Расчет после анализа. Выполнен расчет по М-МВИ-268-13, файлы: a2.chr, a1.chr. "
                                     "Ошибка чтения файла хроматограммы a1.chr: файл отката прерванной записи " +
                                         record,
                                     0),
                  0u)
            << said[0].Text;
        EXPECT_NE(text.find("Ошибка чтения файла хроматограммы a1.chr: файл отката прерванной записи " + record),
                  std::string::npos)
            << text;
        EXPECT_FALSE(JournalHas("Для расчета нет требуемого количества файлов хроматограмм")) << text;
        EXPECT_FALSE(JournalHas("a0-old.chr")) << text;
        EXPECT_EQ(ReadBytes(run), before);  // no error protocol
        EXPECT_EQ(ReadBytes(partner), partnerBefore);
      } else {
        EXPECT_EQ(status, kExitDone) << text;
        EXPECT_EQ(said[0].Text.rfind("Хроматограмма a0-old.chr не прочитана: файл отката прерванной записи " + record,
                                     0),
                  0u)
            << said[0].Text;
        EXPECT_TRUE(JournalHas("Выполнен расчет по М-МВИ-268-13, файлы: a2.chr, a1.chr. "
                               "Результат проверки приемлемости - положительный."))
            << text;
      }
      EXPECT_TRUE(std::filesystem::is_symlink(record) || std::filesystem::exists(record));
    }
  }
}

}  // namespace
}  // namespace vestra
