#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "desktop/display.h"
#include "desktop/messagebox.h"
#include "desktop/text.h"
#include "desktop/translations.h"
#include "support/filedialogtable.h"

using namespace vestra;

TEST(DesktopText, FieldsAndStrictNames) {
  const char field[8] = {'\xCC', '\xE5', '\xF2', '\xE0', '\xED', 0, 'x', 'y'};
  EXPECT_EQ(FromCp1251Field(field, sizeof field), QStringLiteral("Метан"));
  const char full[3] = {'a', 'b', 'c'};  // a field filled to its end
  EXPECT_EQ(FromCp1251Field(full, sizeof full), QStringLiteral("abc"));

  std::string out;
  EXPECT_TRUE(ToCp1251Strict(QStringLiteral("Анализ 1.chr"), out));
  EXPECT_EQ(out, W("Анализ 1.chr"));
  EXPECT_FALSE(ToCp1251Strict(QStringLiteral("分析.chr"), out));
  EXPECT_EQ(ToCp1251(QStringLiteral("分")), "?");
}

TEST(DesktopDisplay, DisplayFromEitherVariable) {
  struct Case { const char* display; const char* wayland; bool has; } cases[] = {
      {nullptr, nullptr, false}, {"", "", false}, {":99", nullptr, true}, {nullptr, "wayland-0", true}};
  for (const auto& c : cases) {
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(HasDisplay(), c.has) << (c.display ? c.display : "-");
  }
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
  UseOffscreenPlatformWithoutDisplay();
  EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
  setenv("QT_QPA_PLATFORM", "xcb", 1);  // a platform chosen by the caller stays
  UseOffscreenPlatformWithoutDisplay();
  EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// A run that may show windows never aborts on a display that cannot be
// opened: Qt's platform list always ends with the offscreen platform, and
// the caller's own choice stays in front.
TEST(DesktopDisplay, PlatformListEndsOffscreen) {
  struct Case { const char* chosen; bool x11, wayland; const char* list; } cases[] = {
      {"", true, false, "xcb;offscreen"},
      {"", false, true, "wayland;offscreen"},
      {"", true, true, "wayland;xcb;offscreen"},
      {"", false, false, "offscreen"},
      {"xcb", true, false, "xcb;offscreen"},
      {"offscreen", true, false, "offscreen"},
      {"vnc:size=800x600;offscreen:x", false, false, "vnc:size=800x600;offscreen:x"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlatformsWithFallback(c.chosen, c.x11, c.wayland), c.list) << c.chosen;
}

TEST(DesktopMessageBox, CaptionsIconsAndAnswers) {
  LastMessageBoxes().clear();
  AnswerNextMessageBox(QMessageBox::No);
  EXPECT_EQ(ShowMessageBox(nullptr, BoxKind::Warning, "Выйти?", QMessageBox::Yes | QMessageBox::No),
            QMessageBox::No);
  AnswerNextMessageBox(QMessageBox::Ok);
  ShowMessageBox(nullptr, BoxKind::Error, "Сбой");
  AnswerNextMessageBox(QMessageBox::Ok);
  ShowMessageBox(nullptr, BoxKind::RetryInput, "Неверное числовое значение");
  ASSERT_EQ(LastMessageBoxes().size(), 3u);
  EXPECT_EQ(LastMessageBoxes()[0].icon, QMessageBox::Question);
  EXPECT_EQ(LastMessageBoxes()[1].icon, QMessageBox::Critical);
  EXPECT_EQ(LastMessageBoxes()[2].text, QStringLiteral("Неверное числовое значение"));
  // Refused input is shown with the error icon.
  EXPECT_EQ(LastMessageBoxes()[2].icon, QMessageBox::Critical);
  EXPECT_EQ(BoxCaption(BoxKind::Error), QStringLiteral("Ошибка"));
  EXPECT_EQ(BoxCaption(BoxKind::Warning), QStringLiteral("Предупреждение"));
  EXPECT_EQ(BoxCaption(BoxKind::RetryInput), QStringLiteral("Повторите ввод"));
}

// Qt's standard dialogs speak Russian once the translations are installed:
// the save dialog's labels and buttons are no longer English.
TEST(QtTranslations, StandardDialogTextsAreRussian) {
  int argc = 1;
  char name[] = "tests_desktop";
  char* argv[] = {name, nullptr};
  QCoreApplication* app = QCoreApplication::instance();
  std::unique_ptr<QCoreApplication> own;
  if (app == nullptr) {
    own = std::make_unique<QCoreApplication>(argc, argv);
    app = own.get();
  }
  ASSERT_TRUE(vestra::InstallQtTranslations(*app)) << "нет переводов Qt (пакет qt6-translations-l10n)";
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("&Имя файла:"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

// Every file dialog of both programs goes through the one dialog code
// (desktop/filedialog.cpp): no other source constructs a QFileDialog, derives
// from it or calls its static functions, and every source that opens a
// dialog through it has its dialogs in the table the programs' tests check
// each dialog by (support/filedialogtable.h).
TEST(FileDialogs, EveryDialogGoesThroughTheOneDialogCode) {
  const std::filesystem::path root(VESTRA_SOURCE_DIR);
  const std::regex bare(
      R"(QFileDialog\s*::\s*get\w+\s*\(|new\s+QFileDialog\b|public\s+QFileDialog\b|QFileDialog\s+\w+\s*[({]|QFileDialog\s*[({])");
  const std::regex opens(R"(\bAskFile\s*\()");
  std::vector<std::string> bareUses, openers;
  for (const char* top : {"shell", "printer", "desktop", "common"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
      if (relative == "desktop/filedialog.cpp" || relative == "desktop/filedialog.h") continue;
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (std::regex_search(text, bare)) bareUses.push_back(relative);
      if (std::regex_search(text, opens)) openers.push_back(relative);
    }
  }
  EXPECT_EQ(bareUses, std::vector<std::string>{}) << "a file dialog outside the one dialog code";
  std::vector<std::string> known;
  for (const auto& [file, ids] : testsupport::FileDialogOpeners()) known.push_back(file);
  std::sort(openers.begin(), openers.end());
  EXPECT_EQ(openers, known) << "the table of file dialogs lists every source that opens one";
}
