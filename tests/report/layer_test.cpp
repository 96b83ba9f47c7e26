// The report layer on small templates: literals, layout, pagination,
// datasets, highlights and the two passes behind [TotalPages#].
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "printer/report/report.h"
#include "report/support.h"

using namespace vestra::report;
using vestra::test::Doc;
using vestra::test::TextsOf;

// ParseLiteral turns each literal into a value and DisplayText shows it with a comma as the
// decimal separator. A decimals of -1 keeps the number's own digits; any other count rounds to
// that many places, so "0.125" with 2 shows "0,13" and "2.5" with 0 shows "3". A negative result
// that rounds to zero drops its sign ("-0.001" with 2 gives "0,00"). Quotes come off text, a
// doubled quote becomes one, and bare words pass through unchanged.
TEST(ReportValues, LiteralsAndDisplayTexts) {
  struct Case {
    const char* literal;
    int decimals;
    const char* shown;
  } cases[] = {
      {"'Метан'", -1, "Метан"},          {"'it''s'", -1, "it's"},      {"891.09", -1, "891,09"},
      {"890,63", -1, "890,63"},          {"0.1", -1, "0,1"},           {"-0", -1, "0"},
      {"True", -1, "True"},              {"false", -1, "False"},       {"0.125", 2, "0,13"},
      {"2.5", 0, "3"},                   {"-1.005", 2, "-1,01"},       {"9.996", 2, "10,00"},
      {"-0.001", 2, "0,00"},             {"12", -1, "12"},             {"bare words", -1, "bare words"},
      {"''", -1, ""},
      // Small and large numbers never show in exponent form.
      {"0.0006", -1, "0,0006"},          {"0.0002", -1, "0,0002"},     {"-0.00001", -1, "-0,00001"},
      {"1e21", -1, "1000000000000000000000"},
  };
  for (const Case& c : cases) {
    // The literal is streamed with a failure so the failing row of the table can be told apart.
    EXPECT_EQ(DisplayText(ParseLiteral(QString::fromUtf8(c.literal)), c.decimals).toStdString(), c.shown)
        << c.literal;
  }
  // Values that are not finite, infinity here and NaN below, show as a space and a dash rather
  // than any digits.
  EXPECT_EQ(DisplayText(Value::Number(std::numeric_limits<double>::infinity())), " -");
  EXPECT_EQ(DisplayText(Value::Number(std::nan(""))), " -");
  // ShortestNumberText keeps every digit needed to tell the sum from 0.3, so 0.1 + 0.2 shows
  // seventeen significant digits.
  EXPECT_EQ(ShortestNumberText(0.1 + 0.2), "0,30000000000000004");
}

// Each broken template must fail to load; the fault is a word the error has to contain, not the
// whole message, so the wording around it may change.
TEST(ReportTemplate, LoaderRefusesBrokenTemplates) {
  struct Case {
    const char* json;
    const char* fault;
  } cases[] = {
      {"{", "template"},
      {R"({"format":"other","pages":[]})", "not a report template"},
      {R"({"format":"vestra-report-template/1","pages":[]})", "no pages"},
      {R"({"format":"vestra-report-template/1","pages":[{"name":"P","bands":[{"type":"weird"}]}]})", "unknown band"},
      {R"({"format":"vestra-report-template/1","pages":[{"name":"P","margins":[120,120,1,1]}]})", "margins"},
      {R"({"format":"vestra-report-template/1","pages":[{"name":"P","bands":[{"objects":[{"name":"M","frame":"X"}]}]}]})",
       "bad frame"},
      {R"({"format":"vestra-report-template/1","pages":[{"name":"P","bands":[{"type":"table","headerRows":3,"rows":[]}]}]})",
       "header rows"},
  };
  for (const Case& c : cases) {
    Template t;
    QString error;
    // LoadTemplate reports a refusal both by returning false and by filling the error it is
    // handed.
    EXPECT_FALSE(LoadTemplate(QByteArray(c.json), t, &error)) << c.json;
    EXPECT_TRUE(error.contains(QLatin1String(c.fault))) << error.toStdString();
  }
}

// Variables are literals parsed as in the table above: "'Метан'" prints as text, "16.043" as
// "16,043". A bracketed name the report does not know stays in the text as written.
TEST(ReportLayer, VariablesAndSystemTextsAreSubstituted) {
  Report r(Doc(R"([{"type":"band","height":20,"objects":[
      {"name":"M","width":600,"height":20,"text":"[Name] [Mass] [Flag] [Page#]/[TotalPages#] [Date] [Time] [unknown]"}]}])"));
  r.SetVariable("Name", "'Метан'");
  r.SetVariable("Mass", "16.043");
  r.SetVariable("Flag", "True");
  // SetNow fixes the clock, so [Date] and [Time] come out as 07.03.2026 and 09:05:02, each field
  // padded with a leading zero.
  r.SetNow(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2)));
  PreparedReport p = r.Prepare();
  ASSERT_EQ(p.pages.size(), 1u);
  EXPECT_EQ(TextsOf(p.pages[0]), QStringList{"Метан 16,043 True 1/1 07.03.2026 09:05:02 [unknown]"});
}

// The 400-high band and a memo of 50 lines cannot share the first page, so the memo's band starts
// a second page. The first page's footer still has to read "1/2", which needs the page count from
// a full first pass.
TEST(ReportLayer, TotalPagesIsRightAcrossABreakMadeByAStretchedMemo) {
  Report r(Doc(R"([
      {"type":"pageFooter","height":20,"objects":[{"name":"F","width":200,"height":20,"text":"[Page#]/[TotalPages#]"}]},
      {"type":"band","height":400,"objects":[{"name":"Before","width":300,"height":20,"text":"before"}]},
      {"type":"band","height":20,"objects":[{"name":"Long","width":300,"height":20,"autoHeight":true,"text":"[Body]"}]},
      {"type":"band","height":20,"objects":[{"name":"After","width":300,"height":20,"text":"after"}]}])"));
  QStringList lines;
  // Fifty newline-separated lines, each of which must become one line of the memo.
  for (int i = 0; i < 50; ++i) lines << QStringLiteral("строка %1").arg(i);
  r.SetValue("Body", Value::Text(lines.join('\n')));
  PreparedReport p = r.Prepare();
  ASSERT_EQ(p.pages.size(), 2u);
  EXPECT_TRUE(TextsOf(p.pages[0]).contains("1/2"));
  EXPECT_TRUE(TextsOf(p.pages[1]).contains("2/2"));
  // The grown memo moved whole to the second page, the band below under it.
  const PItem* longItem = vestra::test::Item(p.pages[1], "Long");
  const PItem* after = vestra::test::Item(p.pages[1], "After");
  ASSERT_TRUE(longItem && after);
  // The memo is moved whole to the next page, not split, when its band does not fit where it
  // starts.
  EXPECT_FALSE(vestra::test::Item(p.pages[0], "Long"));
  EXPECT_EQ(longItem->lines, lines);
  // Its height covers all fifty lines; the 1e-6 tolerances below allow for floating-point layout.
  EXPECT_GE(longItem->rect.height(), 50 * longItem->lineHeight);
  EXPECT_GE(after->rect.top(), longItem->rect.bottom() - 1e-6);
}

// A heading band marked keepWithNext never ends a page: wherever the page
// runs out (the filler's height sweeps over the whole page), the heading
// stands on the page of its table's first row, an empty data band between
// them takes nothing; under a heading a band taller than the free space is
// split rather than moved on alone.
TEST(ReportLayer, HeadingKeepsWithWhatFollowsIt) {
  // Returns the index of the first page that holds an item of that name, or -1 when none does.
  const auto pageOf = [](const PreparedReport& p, const QString& name) {
    for (std::size_t i = 0; i < p.pages.size(); ++i)
      if (vestra::test::Item(p.pages[i], name)) return int(i);
    return -1;
  };
  int moved = 0;
  // Filler heights from 900 to 1040 in steps of 4 give 36 layouts, moving the page's end across
  // the filler, the heading and both rows.
  for (int filler = 900; filler <= 1040; filler += 4) {
    SCOPED_TRACE(filler);
    Report r(Doc(QString(R"([
        {"type":"band","height":%1,"objects":[{"name":"Filler","width":300,"height":20,"text":"filler"}]},
        {"type":"band","height":30,"keepWithNext":true,"objects":[{"name":"Head","width":300,"height":20,"text":"heading"}]},
        {"type":"masterData","height":0},
        {"type":"table","name":"T","rows":[
          {"name":"R1","height":20,"cells":[{"name":"Row1","width":200,"text":"1"}]},
          {"name":"R2","height":20,"cells":[{"name":"Row2","width":200,"text":"2"}]}]}])")
                     .arg(filler)));
    const PreparedReport p = r.Prepare();
    // Whichever height is used, the heading and the table's first row share a page.
    EXPECT_EQ(pageOf(p, "Head"), pageOf(p, "Row1"));
    if (pageOf(p, "Head") > pageOf(p, "Filler")) ++moved;
  }
  // At least one layout has to push the heading past the filler's page; otherwise the loop would
  // never have tested the move.
  EXPECT_GT(moved, 0);
  // Under its heading, a long memo starts on the heading's page.
  Report tall(Doc(R"([
      {"type":"band","height":900,"objects":[{"name":"Filler","width":300,"height":20,"text":"filler"}]},
      {"type":"band","height":30,"keepWithNext":true,"objects":[{"name":"Head","width":300,"height":20,"text":"heading"}]},
      {"type":"band","height":20,"objects":[{"name":"Long","width":300,"height":20,"autoHeight":true,"text":"[Body]"}]}])"));
  QStringList lines;
  for (int i = 0; i < 80; ++i) lines << QStringLiteral("строка %1").arg(i);
  tall.SetValue("Body", Value::Text(lines.join('\n')));
  // With 80 lines the memo cannot fit under the heading, so instead of moving heading and memo on
  // together the memo is split.
  const PreparedReport p = tall.Prepare();
  ASSERT_GE(pageOf(p, "Head"), 0);
  EXPECT_EQ(pageOf(p, "Head"), pageOf(p, "Long"));
  // Splitting leaves the heading on the filler's page as well.
  EXPECT_EQ(pageOf(p, "Head"), pageOf(p, "Filler"));
}

// A page footer of one page from the end prints on that page only, in both
// passes' count of pages; a rich object keeps the paragraphs of its template.
TEST(ReportLayer, FooterOfThePageBeforeTheLastAndFixedRichText) {
  // With a 100-high body the report has 2 pages (the rich band starts a new one); with a 2500-high
  // body it has 4.
  for (int bodyPages : {1, 3}) {
    SCOPED_TRACE(bodyPages);
    Report r(Doc(QString(R"([
        {"type":"pageFooter","height":20,"printOnPageFromEnd":2,
         "objects":[{"name":"F","width":200,"height":20,"text":"[Page#]/[TotalPages#]"}]},
        {"type":"band","height":%1,"objects":[{"name":"Body","width":300,"height":20,"text":"body"}]},
        {"type":"band","height":20,"startNewPage":true,"objects":[
         {"type":"rich","name":"R","width":400,"height":4,"autoHeight":true,"paragraphs":[
          {"align":"center","runs":[{"text":"ЛАБОРАТОРИЯ","size":12,"style":"b"},{"text":" газа","size":9}]}]}]}])")
                     .arg(bodyPages == 1 ? 100 : 2500)));
    PreparedReport p = r.Prepare();
    ASSERT_EQ(p.pages.size(), std::size_t(bodyPages + 1));
    // printOnPageFromEnd of 2 puts the footer only on the page where i + 2 equals the page count:
    // page 0 of 2, page 2 of 4.
    for (std::size_t i = 0; i < p.pages.size(); ++i)
      EXPECT_EQ(vestra::test::Item(p.pages[i], "F") != nullptr, i + 2 == p.pages.size()) << i;
    const PItem* rich = vestra::test::Item(p.pages.back(), "R");
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->rich.PlainText().trimmed(), "ЛАБОРАТОРИЯ газа");
    // The template gives the rich object a height of 4; autoHeight grows it to fit its 12-point
    // run.
    EXPECT_GT(rich->rect.height(), 12);
    ASSERT_EQ(rich->rich.blocks.size(), 1u);
    // The style "b" of the first run becomes its bold flag, and the paragraph keeps its centred
    // alignment.
    EXPECT_TRUE(rich->rich.blocks[0].paragraph.runs[0].bold);
    EXPECT_EQ(rich->rich.blocks[0].paragraph.align, RichAlign::Center);
  }
}

// Ten words in a 100-wide memo need more than two lines, so Top grows past its 20. Below, placed
// at 20, moves down under it; Side, stretched to the band, ends where the grown band ends; the
// next band starts lower.
TEST(ReportLayer, StretchedMemoPushesObjectsBelowItAndNeverOverprints) {
  Report r(Doc(R"([{"type":"band","height":40,"objects":[
      {"name":"Top","top":0,"width":100,"height":20,"autoHeight":true,"text":"[T]"},
      {"name":"Side","top":0,"left":120,"width":100,"height":20,"stretchToBand":true,"frame":"LTRB","text":"x"},
      {"name":"Below","top":20,"width":100,"height":20,"text":"below"}]},
      {"type":"band","height":20,"objects":[{"name":"Next","width":100,"height":20,"text":"next"}]}])"));
  r.SetValue("T", Value::Text("один два три четыре пять шесть семь восемь девять десять"));
  PreparedReport p = r.Prepare();
  const PPage& pg = p.pages.at(0);
  const PItem *top = vestra::test::Item(pg, "Top"), *below = vestra::test::Item(pg, "Below"),
              *side = vestra::test::Item(pg, "Side"), *next = vestra::test::Item(pg, "Next");
  ASSERT_TRUE(top && below && side && next);
  EXPECT_GT(top->lines.size(), 2);
  EXPECT_GE(below->rect.top(), top->rect.bottom() - 1e-6);
  EXPECT_GE(next->rect.top(), below->rect.bottom() - 1e-6);
  // Side's bottom matches Below's because both end at the bottom of the grown band.
  EXPECT_NEAR(side->rect.bottom(), below->rect.bottom(), 1e-6);
}

// The template's 5 records are overridden per run by recordCount, which is set to 0, 1 and 3.
TEST(ReportLayer, DatasetRecordCountDrivesItsBand) {
  for (int count : {0, 1, 3}) {
    Report r(Doc(R"([{"type":"masterData","dataset":"Список","height":20,
        "headers":[{"type":"header","height":20,"objects":[{"name":"H","width":100,"height":20,"text":"head"}]}],
        "objects":[{"name":"Row","width":300,"height":20,"text":"[Line#]:[Item]"}],
        "footers":[{"type":"footer","height":20,"objects":[{"name":"F","width":100,"height":20,"text":"foot"}]}]}])",
                 R"([{"name":"ListDataSet","userName":"Список","records":5}])"));
    Dataset* ds = r.FindDataset("ListDataSet");
    ASSERT_TRUE(ds);
    // The dataset is found both by its name and by its user name, and both lookups return the same
    // object.
    ASSERT_EQ(ds, r.FindDataset("Список"));
    ds->recordCount = count;
    QStringList calls;
    // The hooks set Item from recNo before each row is laid out. recNo counts from 0 and [Line#]
    // from 1, so three records print "1:r0", "2:r1", "3:r2".
    ds->onFirst = [&](Dataset& d) { calls << "first"; r.SetVariable("Item", QString("'r%1'").arg(d.recNo)); };
    ds->onNext = [&](Dataset& d) { calls << "next"; r.SetVariable("Item", QString("'r%1'").arg(d.recNo)); };
    PreparedReport p = r.Prepare();
    QStringList expected;
    // The header and footer print only when there is at least one record.
    if (count > 0) expected << "head";
    for (int i = 0; i < count; ++i) expected << QString("%1:r%2").arg(i + 1).arg(i);
    if (count > 0) expected << "foot";
    EXPECT_EQ(TextsOf(p.pages.at(0)), expected) << count;
    // Both passes call onFirst once when there are records, giving 2.
    EXPECT_EQ(calls.count("first"), count > 0 ? 2 : 0) << "once per pass";
    // Each pass calls onNext count - 1 times: 4 calls for 3 records, none for 0 or 1.
    EXPECT_EQ(calls.count("next"), 2 * std::max(0, count - 1));
  }
}

// The highlight's flag is a report variable; "True" applies its fill and bold, "False" leaves the
// object's own white fill.
TEST(ReportLayer, HighlightFollowsItsFlag) {
  for (const char* flag : {"True", "False"}) {
    Report r(Doc(R"([{"type":"band","height":20,"objects":[
        {"name":"V","width":100,"height":20,"text":"5,1","fill":"#ffffff",
         "highlight":{"flag":"bFlag_Norm","fill":"#ff0000","color":"#ffffff","bold":true}}]}])"));
    r.SetVariable("bFlag_Norm", flag);
    const PreparedReport prepared = r.Prepare();
    const PItem* v = vestra::test::Item(prepared.pages.at(0), "V");
    ASSERT_TRUE(v);
    const bool on = std::string(flag) == "True";
    EXPECT_EQ(v->fill, on ? QColor("#ff0000") : QColor("#ffffff")) << flag;
    EXPECT_EQ(v->bold, on);
  }
}

// Both reports are built from the same JSON; only the second has row R2's height set to 0.
TEST(ReportLayer, CollapsedTableRowTakesNoHeight) {
  const char* bands = R"([{"type":"table","name":"T","rows":[
      {"name":"R1","height":20,"cells":[{"name":"A1","width":100,"text":"one"}]},
      {"name":"R2","height":20,"cells":[{"name":"A2","width":100,"text":"two"}]},
      {"name":"R3","height":20,"cells":[{"name":"A3","width":100,"text":"three"}]}]},
      {"type":"band","height":20,"objects":[{"name":"After","width":100,"height":20,"text":"after"}]}])";
  Report full(Doc(bands));
  Report collapsed(Doc(bands));
  // FindRow returns the report's own row, so the change affects this report's layout and not the
  // first one's.
  collapsed.FindRow("R2")->height = 0;
  PreparedReport a = full.Prepare(), b = collapsed.Prepare();
  // A zero-height row prints none of its cells.
  EXPECT_EQ(TextsOf(b.pages[0]), (QStringList{"one", "three", "after"}));
  // The third row takes the place of the second.
  EXPECT_NEAR(vestra::test::Item(b.pages[0], "A3")->rect.top(), vestra::test::Item(a.pages[0], "A2")->rect.top(), 1e-6);
  // Everything below moves up by exactly the lost row's 20.
  EXPECT_NEAR(vestra::test::Item(a.pages[0], "After")->rect.top() - vestra::test::Item(b.pages[0], "After")->rect.top(),
              20, 1e-6);
}

// Lines break between words: a number wider than its memo keeps its own
// line whole (the template must give it room), and so does a word that
// fits within the memo's frame though not within its padding; the words
// around them wrap.
TEST(ReportLayer, LinesBreakOnlyBetweenWords) {
  // Line breaking measures text, and EnsureApp runs first so that there is an application to
  // measure with.
  vestra::test::EnsureApp();
  auto memo = [](double width) {
    ReportObject o;
    o.width = width;
    o.fontSize = 9;
    return o;
  };
  // The narrowest memo whose frame holds the word (its padding does not).
  auto frameOf = [&](const QString& word) {
    // frameOf returns the smallest whole width, counting up from 1, at which the word comes back
    // as a single line.
    double w = 1;
    while (BreakMemoLines(memo(w), word, nullptr) != QStringList{word}) ++w;
    return w;
  };
  struct Case {
    double width;
    const char* text;
    QStringList lines;
  } cases[] = {
      {frameOf("Молярная"), "Молярная доля", {"Молярная", "доля"}},
      {40, "0,63343623", {"0,63343623"}},
      {frameOf("Относительное"), "Относительное СКО, %", {"Относительное", "СКО, %"}},
      {400, "Относительное СКО, %", {"Относительное СКО, %"}},
  };
  // At that width "Молярная доля" wraps after the word; at 40 the long number stays one line wider
  // than its memo; at 400 the whole phrase fits on one line.
  for (const Case& c : cases) {
    EXPECT_EQ(BreakMemoLines(memo(c.width), QString::fromUtf8(c.text), nullptr), c.lines)
        << c.text << " in " << c.width;
  }
}

// A word wider than its whole memo (a comment typed without a blank) is
// broken between characters, each line within the memo; no character is
// lost and a pair of surrogates stays together.
TEST(ReportLayer, WordWiderThanItsMemoBreaksInside) {
  vestra::test::EnsureApp();
  ReportObject o;
  o.width = 200;
  o.fontSize = 9;
  // A character outside the basic plane, stored as a surrogate pair, placed between two runs of
  // 100 w.
  const QString smile = QString::fromUcs4(U"\U0001F600", 1);
  for (const QString& word : {QString(500, QChar(u'Ж')), QString("Проба ") + QString(300, 'x') + " конец",
                              QString(100, 'w') + smile + QString(100, 'w')}) {
    // BreakMemoLines fills lineHeight through the pointer; the calls below pass nullptr when they
    // do not need it.
    double lineHeight = 0;
    const QStringList lines = BreakMemoLines(o, word, &lineHeight);
    ASSERT_GT(lines.size(), 1) << word.size();
    for (const QString& line : lines) {
      // Each line fits its memo: on its own it is one line.
      EXPECT_EQ(BreakMemoLines(o, line, nullptr), QStringList{line});
      EXPECT_FALSE(line.isEmpty());
      // No line ends on the high half of a pair, so the emoji is never split across lines.
      EXPECT_FALSE(line.back().isHighSurrogate());
    }
    // Spaces can be dropped at line breaks, so they are removed before comparing; every other
    // character must survive in order.
    EXPECT_EQ(lines.join("").remove(' '), QString(word).remove(' '));
  }
}

// A table split by a page break never leaves one of its rows alone on a
// page with its heading: neither the first row at the bottom of a page nor
// the last row on the next page under the repeated heading. Tables of data
// bands and tables of rows alike, at every position of the break.
TEST(ReportLayer, SplitTableLeavesNoRowAlone) {
  // Data bands and table rows, with 2, 3, 5 and 40 rows, and fillers from 900 to 1060 in steps of
  // 5: 264 layouts in all.
  for (const bool data : {true, false}) {
    for (const int count : {2, 3, 5, 40}) {
      for (int filler = 900; filler <= 1060; filler += 5) {
        SCOPED_TRACE(QString("%1 %2 rows, filler %3").arg(data ? "data" : "table").arg(count).arg(filler).toStdString());
        QString table;
        if (data) {
          table = R"({"type":"masterData","dataset":"Список","height":20,
              "headers":[{"type":"header","height":20,"repeatOnNewPage":true,
                          "objects":[{"name":"Head","width":100,"height":20,"text":"Компонент"}]}],
              "objects":[{"name":"Row","width":300,"height":20,"text":"строка [Line#]"}]})";
        } else {
          QString rows = R"({"name":"H","height":20,"cells":[{"name":"Head","width":200,"text":"Компонент"}]})";
          for (int i = 0; i < count; ++i)
            rows += QString(R"(,{"name":"R%1","height":20,"cells":[{"name":"Row","width":200,"text":"строка %2"}]})")
                        .arg(i)
                        .arg(i + 1);
          table = QString(R"({"type":"table","name":"T","headerRows":1,"repeatOnNewPage":true,"rows":[%1]})").arg(rows);
        }
        Report r(Doc(QString(R"([{"type":"band","height":%1,"objects":[{"name":"Filler","width":300,"height":20,"text":"filler"}]},
            %2,
            {"type":"band","height":20,"objects":[{"name":"After","width":100,"height":20,"text":"после"}]}])")
                         .arg(filler)
                         .arg(table),
                     R"([{"name":"ListDataSet","userName":"Список","records":5}])"));
        // The data variant's row count comes from recordCount; the table variant has built its
        // count rows into the JSON itself.
        if (Dataset* ds = r.FindDataset("ListDataSet")) ds->recordCount = count;
        const PreparedReport p = r.Prepare();
        int rows = 0;
        for (std::size_t i = 0; i < p.pages.size(); ++i) {
          const QStringList texts = TextsOf(p.pages[i]);
          // Rows are counted by their text prefix, whichever variant printed them.
          const int here = static_cast<int>(std::count_if(texts.begin(), texts.end(),
                                                          [](const QString& t) { return t.startsWith("строка"); }));
          rows += here;
          if (here > 0) {
            // A page that carries rows always carries the heading, either first printed or
            // repeated.
            EXPECT_TRUE(texts.contains("Компонент")) << "page " << i + 1;
          }
          // No page holds exactly one row: with 2 rows both share a page, and a longer table moves
          // rows along so that neither end is left alone.
          EXPECT_NE(here, 1) << "page " << i + 1 << ": " << texts.join(" | ").toStdString();
        }
        // The pages together hold every row exactly once.
        EXPECT_EQ(rows, count);
      }
    }
  }
}

// A heading cell whose text needs more lines than its height holds grows,
// and its whole row grows with it: table rows and framed cells side by side
// in a band alike; what follows moves down.
TEST(ReportLayer, RowsGrowToTheirTallestCell) {
  // The heading text is long enough to need at least three lines in a 100-wide cell.
  const QString head = "Расширенная абсолютная неопределеннсть, %";
  Report table(Doc(QString(R"([{"type":"table","name":"T","rows":[
      {"name":"R1","height":20,"cells":[{"name":"A","width":100,"text":"Название","frame":"LTRB"},
                                        {"name":"B","left":100,"width":100,"text":"%1","frame":"LTRB"}]}]},
      {"type":"band","height":20,"objects":[{"name":"After","width":100,"height":20,"text":"after"}]}])").arg(head)));
  Report band(Doc(QString(R"([{"type":"band","height":20,"objects":[
      {"name":"A","width":100,"height":20,"text":"Название","frame":"LTRB"},
      {"name":"B","left":100,"width":100,"height":20,"text":"%1","frame":"LTRB","autoHeight":true}]},
      {"type":"band","height":20,"objects":[{"name":"After","width":100,"height":20,"text":"after"}]}])").arg(head)));
  // The same checks run for cells of a table row and for framed objects side by side in a plain
  // band.
  for (Report* r : {&table, &band}) {
    const PreparedReport p = r->Prepare();
    const PItem* a = vestra::test::Item(p.pages[0], "A");
    const PItem* b = vestra::test::Item(p.pages[0], "B");
    ASSERT_TRUE(a && b);
    ASSERT_GE(b->lines.size(), 3);
    // The grown cell holds all its lines plus the padding above and below.
    EXPECT_GE(b->rect.height() + 1e-6, static_cast<double>(b->lines.size()) * b->lineHeight + 2 * kMemoPadding);
    // The neighbouring cell grows to the same height, so the row stays one row.
    EXPECT_DOUBLE_EQ(a->rect.height(), b->rect.height()) << "one row";
    // The following band starts exactly where the grown row ends.
    EXPECT_NEAR(vestra::test::Item(p.pages[0], "After")->rect.top(), b->rect.bottom(), 1e-6);
  }
}

// Runs once with the header row repeated on each page and once without.
TEST(ReportLayer, LongTablePaginatesWithItsHeaderRepeated) {
  for (bool repeat : {true, false}) {
    QString rows = R"({"name":"Head","height":20,"cells":[{"name":"H","width":200,"text":"Название"},
        {"name":"HP","left":200,"width":100,"text":"стр. [Page#]"}]})";
    // 100 rows of 20 cannot fit on one page, so the table spans at least two.
    for (int i = 0; i < 100; ++i)
      rows += QString(R"(,{"name":"R%1","height":20,"cells":[{"name":"C%1","width":200,"text":"строка %1"}]})").arg(i);
    Report r(Doc(QString(R"([{"type":"pageHeader","height":20,"objects":[{"name":"PH","width":200,"height":20,"text":"[Page#]"}]},
        {"type":"table","name":"T","headerRows":1,"repeatOnNewPage":%1,"rows":[%2]}])")
                     .arg(repeat ? "true" : "false", rows)));
    PreparedReport p = r.Prepare();
    ASSERT_GE(p.pages.size(), 2u);
    int lines = 0;
    for (size_t i = 0; i < p.pages.size(); ++i) {
      QStringList texts = TextsOf(p.pages[i]);
      // The page header's [Page#] comes first on each page.
      EXPECT_EQ(texts.value(0), QString::number(i + 1));
      // The header row's text follows it on every page when repeating, and only on the first page
      // otherwise.
      EXPECT_EQ(texts.value(1) == "Название", repeat || i == 0) << i;
      if (repeat) {
        // The repeated header row's [Page#] cell is evaluated for each page, not copied from the
        // first.
        EXPECT_EQ(texts.value(2), QString("стр. %1").arg(i + 1)) << "the repeated header is laid out anew";
      }
      for (const QString& t : texts) lines += t.startsWith("строка") ? 1 : 0;
      // Nothing runs past the printable area.
      for (const PItem& it : p.pages[i].items) EXPECT_LE(it.rect.bottom(), (297 - 10) * kUnitsPerMm + 1e-6);
    }
    // Every row printed exactly once across the pages.
    EXPECT_EQ(lines, 100);
  }
}

// The hook is handed an object it can change; changes show in the prepared pages, not in the
// report's stored objects.
TEST(ReportLayer, BeforePrintHookChangesOnlyThePrintedCopy) {
  Report r(Doc(R"([{"type":"band","height":20,"objects":[
      {"name":"A","width":100,"height":20,"text":"stored"},
      {"name":"B","width":100,"height":20,"left":100,"text":"hidden later"}]}])"));
  int calls = 0;
  // Here A's text is replaced and B is hidden, so B prints nothing.
  r.SetBeforePrint([&](ReportObject& o) {
    ++calls;
    if (o.name == "A") o.text = "changed";
    if (o.name == "B") o.visible = false;
  });
  PreparedReport p = r.Prepare();
  EXPECT_EQ(TextsOf(p.pages[0]), QStringList{"changed"});
  // The stored object still has its template text after Prepare.
  EXPECT_EQ(r.FindObject("A")->text, "stored");
  EXPECT_EQ(calls, 4);  // two objects, two passes
}

// C is printed only when the variable named by printIf is "True"; before ShowC is set it stays
// out.
TEST(ReportLayer, PagesAndBandsFollowVisibilityAndNewPageFlags) {
  Template t = Doc(R"([{"type":"band","height":20,"objects":[{"name":"A","width":100,"height":20,"text":"a"}]},
      {"type":"band","height":20,"startNewPage":true,"objects":[{"name":"B","width":100,"height":20,"text":"b"}]},
      {"type":"band","height":20,"printIf":"ShowC","objects":[{"name":"C","width":100,"height":20,"text":"c"}]}])");
  // The copied page has the same three bands; its name lets it be hidden below.
  Page second = t.pages[0];
  second.name = "Second";
  t.pages.push_back(second);
  Report r(t);
  // Each page yields two printed pages because B starts a new one: 2 + 2 = 4.
  EXPECT_EQ(r.Prepare().pages.size(), 4u);
  // With Second hidden and ShowC set, only the first page's two printed pages are left.
  r.FindPage("Second")->visible = false;
  r.SetVariable("ShowC", "True");
  PreparedReport p = r.Prepare();
  ASSERT_EQ(p.pages.size(), 2u);
  // C follows B on B's page.
  EXPECT_EQ(TextsOf(p.pages[1]), (QStringList{"b", "c"}));
}

// A memo of 300 lines is taller than one page, so it is cut between lines across at least three
// pages while Side stays with its first part.
TEST(ReportLayer, BandTallerThanAPageSplitsBetweenLines) {
  Report r(Doc(R"([{"type":"pageFooter","height":20,"objects":[{"name":"F","width":200,"height":20,"text":"[Page#]/[TotalPages#]"}]},
      {"type":"band","height":20,"objects":[
        {"name":"Long","width":400,"height":20,"autoHeight":true,"frame":"LTRB","text":"[Body]"},
        {"name":"Side","left":420,"width":100,"height":20,"text":"side"}]},
      {"type":"band","height":20,"objects":[{"name":"After","width":300,"height":20,"text":"after"}]}])"));
  QStringList lines;
  for (int i = 0; i < 300; ++i) lines << QStringLiteral("строка %1").arg(i);
  r.SetValue("Body", Value::Text(lines.join('\n')));
  PreparedReport p = r.Prepare();
  ASSERT_GE(p.pages.size(), 3u);
  QStringList printed;
  // The lowest bottom a memo part may reach: the printable area's 297 − 10 mm in report units,
  // less the 20-high footer.
  const double bottom = (297 - 10) * kUnitsPerMm - 20;  // above the page footer
  for (size_t i = 0; i < p.pages.size(); ++i) {
    for (const PItem& it : p.pages[i].items) {
      if (it.name != "Long") continue;
      printed << it.lines;
      EXPECT_LE(it.rect.bottom(), bottom + 1e-6) << i;
      // Each part's height holds all of its lines, so no line is cut by the page end.
      EXPECT_LE(static_cast<double>(it.lines.size()) * it.lineHeight, it.rect.height() + 1e-6) << "no line cut in half, page " << i;
    }
    // Every page's footer shows its own number over the final count.
    EXPECT_TRUE(TextsOf(p.pages[i]).contains(QString("%1/%2").arg(i + 1).arg(p.pages.size())));
  }
  // The parts, read in page order, give back all 300 lines in order, none lost or doubled.
  EXPECT_EQ(printed, lines);
  EXPECT_TRUE(TextsOf(p.pages.back()).contains("after"));
}

// 200 paragraphs of 12 point in a 10-high autoHeight object run over at least three pages.
TEST(ReportLayer, LongRichTextContinuesOnTheNextPages) {
  Report r(Doc(R"([{"type":"band","height":10,"objects":[
      {"name":"Rich","type":"rich","width":600,"height":10,"autoHeight":true}]}])"));
  RichDoc doc;
  for (int i = 0; i < 200; ++i) {
    RichBlock b;
    // Each run is given its text, its font family and its point size.
    b.paragraph.runs.push_back({QStringLiteral("Абзац титульного листа %1").arg(i), "Times New Roman", 12});
    doc.blocks.push_back(b);
  }
  r.FindObject("Rich")->rich = doc;
  PreparedReport p = r.Prepare();
  ASSERT_GE(p.pages.size(), 3u);
  const double total = RichDocHeight(doc, 600);
  double covered = 0;
  for (const PPage& page : p.pages) {
    const PItem* part = vestra::test::Item(page, "Rich");
    ASSERT_TRUE(part);
    EXPECT_NEAR(part->richOffset, covered, 1e-6) << "each page continues where the last one stopped";
    // Each part's offset is already a line break, so no line of text is cut between pages.
    EXPECT_NEAR(RichLineBreakAtOrBefore(doc, 600, part->richOffset), part->richOffset, 1e-6) << "cut between lines";
    EXPECT_LE(part->rect.bottom(), (297 - 10) * kUnitsPerMm + 1e-6);
    covered += part->rect.height();
  }
  // The parts together cover the document's whole height at width 600.
  EXPECT_GE(covered, total - 1e-6);
}
