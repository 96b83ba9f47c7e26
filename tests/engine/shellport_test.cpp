// The engine's port to the shell: flag rows, the error message box and the
// null port of the headless run.
#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "engine/shellglobals.h"
#include "engine/shellport.h"
#include "support/fakeshellport.h"

namespace vestra {
namespace {

// Flag rows 0 to 17 and columns 0 to 99 lie inside the array. Of the six calls below, only (0,0)
// and (17,99) are in range; a row of 18 or -1 and a column of 100 or -1 are dropped without
// effect.
TEST(ResultFlagsTest, FlagsOutsideTheArrayAreIgnored) {
  // ResultFlags is global, so the test first clears every row to start from a known state.
  ClearResultFlags(0, kResultFlagRows - 1);
  SetResultFlag(bFlagCompConc, 0, 1);
  SetResultFlag(bFlagStabGradRange, 99, 1);
  SetResultFlag(bFlagStabGradRange, 100, 1);   // line 101 of a list: not marked
  SetResultFlag(18, 0, 1);
  SetResultFlag(-1, 0, 1);
  SetResultFlag(bFlagCompConc, -1, 1);
  // Every byte of every row is summed, so a stray write anywhere is caught: the expected total is
  // 2.
  int set = 0;
  for (const auto& row : ResultFlags)
    for (uint8_t f : row) set += f;
  EXPECT_EQ(set, 2);
  EXPECT_EQ(ResultFlags[0][0], 1);
  EXPECT_EQ(ResultFlags[17][99], 1);

  SetResultFlag(bFlagGradRelSKO, 5, 1);
  ClearResultFlags(bFlagCompConc, bFlagParamGas);  // rows 0 to 2 only
  EXPECT_EQ(ResultFlags[0][0], 0);
  EXPECT_EQ(ResultFlags[3][5], 1);
  // Bounds beyond the array are clamped, not rejected: row 17 is still cleared.
  ClearResultFlags(-5, 40);
  EXPECT_EQ(ResultFlags[17][99], 0);
}

// With AutomaticRun at 0 the message reaches the shell with the "Ошибка" caption and the error
// icon; at 1 nothing is added to the list.
TEST(ShellPortTest, ErrorMessageBoxIsNeverShownInAnAutomaticRun) {
  FakeShellPort shell;
  AutomaticRun = 0;
  ShowErrorMessage(W("Нет файла"));
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_EQ(shell.messages[0].text, W("Нет файла"));
  EXPECT_EQ(shell.messages[0].caption, W("Ошибка"));
  EXPECT_EQ(shell.messages[0].icon, MessageIcon::Error);
  AutomaticRun = 1;
  ShowErrorMessage("x");
  EXPECT_EQ(shell.messages.size(), 1u);
  // AutomaticRun is global, so it is put back to 0 for later tests.
  AutomaticRun = 0;
}

// The FakeShellPort serves Shell() only while it is in scope; once it is gone, Shell() answers
// with zero counts and empty captions.
TEST(ShellPortTest, NullPortIsInstalledWhenNoShellIs) {
  {
    FakeShellPort shell;
    shell.SetChromFiles(ChromList::Calc, {"a.chr", "b.chr3"});
    EXPECT_EQ(Shell().ChromListCount(ChromList::Calc), 2);
    // The caption of item 1 comes back with a leading blank; index 2, past the two files, gives an
    // empty caption.
    EXPECT_EQ(Shell().ChromListCaption(ChromList::Calc, 1), " b.chr3");
    EXPECT_EQ(Shell().ChromListCaption(ChromList::Calc, 2), "");
    Shell().AddListItem(ResultList::Comp, W(" Метан; 90,1"));
    EXPECT_EQ(shell.lists[ResultList::Comp].size(), 1u);
  }
  EXPECT_EQ(Shell().ChromListCount(ChromList::Calc), 0);
  EXPECT_EQ(Shell().ChromListCaption(ChromList::Calc, 0), "");
  Shell().ShowMessage("x", "y", MessageIcon::Error);  // goes nowhere
}

}  // namespace
}  // namespace vestra
