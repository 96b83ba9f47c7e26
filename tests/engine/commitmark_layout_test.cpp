// The bytes of a commit mark: the layout written now, pinned byte for byte,
// and every layout an earlier version wrote, read as that version wrote it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/chromstore/commitmark.h"

namespace {

// Pins the bytes ChromCommitMarkContent writes for the current layout. It then checks
// ParseChromCommitMark on whole, cut-short and malformed marks of layouts 1, 2 and 3. For each
// mark it compares the MarkContent returned, the layout digit reported and, where the content
// allows, the id, records and relative paths read. kId is the 32-character id that every mark here
// carries.
constexpr char kId[] = "0123456789abcdef0123456789abcdef";

TEST(CommitMarkLayout, WrittenNowByteForByte) {
  // The writer puts the magic line, the id, each given path on its own line in the order given,
  // then an end line; a relative path is written as given, ahead of the absolute record it belongs
  // to.
  EXPECT_EQ(vestra::ChromCommitMarkContent(
                kId, {".vestra-undo-12", "sub/.vestra-undo-34", "/data/day/sub/.vestra-undo-34"}),
            "VESTRAC3\n0123456789abcdef0123456789abcdef\n.vestra-undo-12\nsub/.vestra-undo-34\n"
            "/data/day/sub/.vestra-undo-34\nend e6b9547b\n");
}

TEST(CommitMarkLayout, EachLayoutReadAsWritten) {
  using vestra::MarkContent;
  // One parse case: the bytes fed in, the MarkContent and layout digit expected, and the records
  // and relative paths expected where they are checked.
  struct Case {
    const char* what;
    std::string bytes;
    MarkContent content;
    char layout;
    std::vector<std::string> records;
    std::vector<std::string> relatives;
  };
  const std::string id = kId;
  // Equal to the bytes pinned above, so the layout-3 cases parse exactly what the writer emits.
  const std::string now = "VESTRAC3\n" + id +
                          "\n.vestra-undo-12\nsub/.vestra-undo-34\n/data/day/sub/.vestra-undo-34\nend e6b9547b\n";
  // Layout 2 has no relative lines, so its relatives come back as one empty string per record.
  const std::string second = "VESTRAC2\n" + id + "\n.vestra-undo-12\n/data/day/sub/.vestra-undo-34\nend d9331b72\n";
  // Layout 1 has only absolute records and no end line.
  const std::string first = "VESTRAC1\n" + id + "\n/data/day/.vestra-undo-12\n/data/day/sub/.vestra-undo-34\n";
  // A relative line counts only when the absolute record after it ends with it, so a lone relative
  // line, or one naming another record, makes the mark Other. A cut end line gives CutShort with
  // no records for layouts 2 and 3, while layout 1 keeps every record whose line ended. Zero bytes
  // after a whole layout-1 mark are ignored. A magic followed by something other than a line break
  // is Other yet still reports layout 1.
  const std::vector<Case> cases = {
      {"the layout written now", now, MarkContent::Whole, '3',
       {".vestra-undo-12", "/data/day/sub/.vestra-undo-34"}, {"", "sub/.vestra-undo-34"}},
      {"the layout written now, its end lost", now.substr(0, now.size() - 5), MarkContent::CutShort, '3', {}, {}},
      {"the layout written now, a relative path alone",
       vestra::ChromCommitMarkContent(kId, {"sub/.vestra-undo-34"}), MarkContent::Other, '3', {}, {}},
      {"the layout written now, a relative path of another record",
       vestra::ChromCommitMarkContent(kId, {"sub/.vestra-undo-35", "/data/day/sub/.vestra-undo-34"}),
       MarkContent::Other, '3', {}, {}},
      {"the layout before", second, MarkContent::Whole, '2',
       {".vestra-undo-12", "/data/day/sub/.vestra-undo-34"}, {"", ""}},
      {"the layout before, its end lost", second.substr(0, second.size() - 3), MarkContent::CutShort, '2', {}, {}},
      {"the first layout", first, MarkContent::Whole, '1',
       {"/data/day/.vestra-undo-12", "/data/day/sub/.vestra-undo-34"}, {}},
      {"the first layout, its last line cut", first.substr(0, first.size() - 4), MarkContent::CutShort, '1',
       {"/data/day/.vestra-undo-12"}, {}},
      {"the first layout, zeros behind it", first + std::string(7, '\0'), MarkContent::Whole, '1',
       {"/data/day/.vestra-undo-12", "/data/day/sub/.vestra-undo-34"}, {}},
      {"the first layout's head alone", "VESTRAC1\n" + id + "\n", MarkContent::CutShort, '1', {}, {}},
      {"the first layout's magic, something else behind", "VESTRAC1x" + id + "\n", MarkContent::Other, '1', {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string readId;
    std::vector<std::string> records, relatives;
    // Starts at 0 so that a parser that never sets the layout fails the check.
    char layout = 0;
    EXPECT_EQ(vestra::ParseChromCommitMark(c.bytes, readId, records, layout, &relatives), c.content);
    EXPECT_EQ(layout, c.layout);
    // For Other, only the result and the layout are checked.
    if (c.content == MarkContent::Other) continue;
    if (c.content == MarkContent::Whole) {
      // The id is checked only for whole marks.
      EXPECT_EQ(readId, id);
    }
    EXPECT_EQ(records, c.records);
    // Relatives are checked only for whole marks of layouts 2 and 3; layout 1 has none.
    if (c.layout != '1' && c.content == MarkContent::Whole) {
      EXPECT_EQ(relatives, c.relatives);
    }
  }
}

}  // namespace
