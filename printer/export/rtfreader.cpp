/*
 * Parses RTF bytes into a RichDoc by scanning one character at a time, with a stack of character
 * states pushed at each "{" and restored at each "}". Control words send each character to one
 * destination: page text, the font table, the colour table, or nowhere. Page text gathers into
 * runs that share one resolved format, and runs into paragraphs. Outside tables, paragraphs become
 * top-level blocks; between \intbl, \cell and \row they go into cells, then rows, then table
 * blocks. Font and colour numbers are looked up only when text is added, so a run holds a family
 * name and a colour rather than table indices.
 */
#include "printer/export/rtfreader.h"

#include <map>
#include <vector>

#include "common/cp1251.h"

namespace vestra::report {

namespace {

// Where characters of the current group go; Skip drops both text and control words until the group
// closes.
enum class Dest { Text, Skip, FontTable, ColorTable };

// Character state saved on "{" and restored on "}", so formatting set inside a group ends with it.
struct State {
  Dest dest = Dest::Text;
  // -1 matches no font-table entry, so text has an empty family until \f is seen.
  int font = -1;
  // Size in half-points as RTF gives it: 24 is 12 pt.
  int halfPoints = 24;
  bool bold = false, italic = false, underline = false;
  bool hidden = false;  // \v: text that is not shown
  int color = 0;
  int ucSkip = 1;
  // True between \fN in the font table and the ";" or "}" that ends that entry.
  bool fontEntryOpen = false;
};

// Past the paragraph limit parsing fails; cells past the cell limit are dropped from their row.
constexpr int kMaxParagraphs = 200000;
constexpr int kMaxCells = 64;

// Destinations whose content is never text of the page.
bool SkippedDestination(const QByteArray& w) {
  // Matched against the whole control word; a "\*" before any other word also skips its group (see
  // Word).
  static const char* names[] = {
      "stylesheet", "info", "pict", "header", "footer", "headerl", "headerr", "headerf", "footerl", "footerr",
      "footerf", "object", "fldinst", "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl",
      "listtable", "listoverridetable", "rsidtbl", "generator", "pgdsctbl", "footnote", "annotation", "shp",
      "shpinst", "nonshppict", "bkmkstart", "bkmkend", "xe", "tc", "template", "filetbl", "revtbl", "userprops",
      "wgrffmtfilter", "mmathPr", "pnseclvl", "listtext", "pntext", "pntxta", "pntxtb", "atnid", "atnauthor"};
  for (const char* n : names) {
    if (w == n) return true;
  }
  return false;
}

// The value of one hexadecimal digit, -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  Parser(const QByteArray& in, RichDoc& out) : s_(in), doc_(out) {}

  bool Run(QString& error) {
    if (!s_.startsWith("{\\rtf")) return Fail(error, QStringLiteral("не RTF"));
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '{') {
        ++pos_;
        // The check comes before the push, so at most kMaxRtfDepth groups can be open at once.
        if (static_cast<int>(stack_.size()) >= kMaxRtfDepth) return Fail(error, QStringLiteral("слишком глубокая вложенность"));
        stack_.push_back(cur_);
        // A "\*" still pending from before is forgotten at each new group.
        starDest_ = false;
        groupStart_ = true;
        continue;
      }
      // groupStart_ survives only the first character after "{", and only when that character
      // starts a control word.
      groupStart_ = groupStart_ && c == '\\';
      if (c == '}') {
        ++pos_;
        // A font entry ended by its "}" without a ";" is still recorded, while the inner state
        // still marks it open.
        if (cur_.dest == Dest::FontTable && cur_.fontEntryOpen) CloseFontEntry();
        if (stack_.empty()) return Fail(error, QStringLiteral("лишняя закрывающая скобка"));
        // Text gathered under the group's formatting is closed off before the outer state comes
        // back.
        FlushRun();
        cur_ = stack_.back();
        stack_.pop_back();
        // The brace that closes the outermost group ends parsing; anything after it is ignored.
        if (stack_.empty()) {
          done_ = true;
          break;
        }
        continue;
      }
      if (c == '\\') {
        if (!ControlWord(error)) return false;
        continue;
      }
      ++pos_;
      // Bare line breaks only lay out the file; paragraphs come from \par or an escaped line
      // break.
      if (c == '\r' || c == '\n') continue;
      // Bytes from 0x80 up are Windows-1251 and are converted in Char.
      Char(QChar::fromLatin1(c), static_cast<unsigned char>(c) >= 0x80);
      if (!error_.isEmpty()) return Fail(error, error_);
    }
    if (!done_) return Fail(error, QStringLiteral("файл обрезан"));
    // Text after the last \par becomes a paragraph only if it has runs or belongs to a table.
    EndParagraph(false);
    return true;
  }

 private:
  const QByteArray& s_;
  RichDoc& doc_;
  qsizetype pos_ = 0;
  State cur_;
  std::vector<State> stack_;
  // starDest_ marks a pending "\*"; groupStart_ tells whether the word just read opened its group.
  bool done_ = false, starDest_ = false, groupStart_ = false;
  int skipChars_ = 0;
  int pendingHigh_ = 0;  // a \uN high surrogate waiting for its low half
  QString error_;
  // fonts and colours
  std::map<int, QString> fonts_;
  QString fontName_;
  int fontNumber_ = 0;
  std::vector<QColor> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  // paragraph and table state
  RichParagraph para_;
  RichRun run_;
  State runState_;  // the state of the last text added to run_
  bool runStarted_ = false;
  bool inTable_ = false;
  std::vector<int> cellx_;
  RichRow row_;
  RichCell cell_;
  // True while the last block of doc_ is a table that further rows join; any ordinary paragraph
  // ends it.
  bool lastBlockIsOpenTable_ = false;
  int paragraphs_ = 0;

  static bool Fail(QString& error, const QString& why) {
    error = why;
    return false;
  }

  // Resolves the current state to a format. An unknown font number gives an empty family. Colour
  // index 0, or any index outside the table, gives black. Half-points become points, so \fs21
  // gives 10.5.
  RichRun Format() const {
    RichRun r;
    auto f = fonts_.find(cur_.font);
    r.family = f == fonts_.end() ? QString() : f->second;
    r.sizePt = cur_.halfPoints / 2.0;
    r.bold = cur_.bold;
    r.italic = cur_.italic;
    r.underline = cur_.underline;
    r.color = cur_.color > 0 && cur_.color < static_cast<int>(colors_.size()) ? colors_[cur_.color] : QColor(Qt::black);
    return r;
  }

  // Compares only the state fields that Format reads, so equal states always resolve to the same
  // format.
  static bool SameState(const State& a, const State& b) {
    return a.font == b.font && a.halfPoints == b.halfPoints && a.bold == b.bold && a.italic == b.italic &&
           a.underline == b.underline && a.color == b.color;
  }

  void FlushRun() {
    // A run with no text is dropped rather than kept empty.
    if (runStarted_ && !run_.text.isEmpty()) para_.runs.push_back(std::move(run_));
    runStarted_ = false;
    run_ = RichRun{};
  }

  void Char(QChar ch, bool cp1251) {
    if (skipChars_ > 0) {
      --skipChars_;
      return;
    }
    if (cur_.dest == Dest::FontTable) {
      // The name accumulates until ";" stores it under the number from the last \f.
      if (ch == ';') CloseFontEntry();
      else fontName_ += ch;
      return;
    }
    if (cur_.dest == Dest::ColorTable) {
      if (ch == ';') {
        // Each ";" ends one colour, the empty first entry included, which therefore becomes index
        // 0.
        colors_.emplace_back(red_, green_, blue_);
        runState_.halfPoints = -1;  // the next text looks its format up again
        red_ = green_ = blue_ = 0;
      }
      return;
    }
    if (cur_.dest != Dest::Text) return;
    QString text = ch;
    if (cp1251) {
      // The byte was carried as a Latin-1 QChar, so its code is the byte value.
      const char byte = static_cast<char>(ch.unicode());
      text = QString::fromStdString(Cp1251ToUtf8(std::string_view(&byte, 1)));
    }
    AddText(text);
  }

  void AddText(const QString& text) {
    // Any text between the two halves of a surrogate pair breaks the pair.
    pendingHigh_ = 0;
    if (cur_.hidden) return;
    // The state the current run was made in: its text simply grows.
    if (runStarted_ && SameState(cur_, runState_)) {
      run_.text += text;
      return;
    }
    // When the state differs but resolves to the same format, the current run goes on. Examples
    // are \b followed by \b0, or two font numbers with one name.
    RichRun f = Format();
    if (!runStarted_ || !(f.family == run_.family && f.sizePt == run_.sizePt && f.bold == run_.bold &&
                          f.italic == run_.italic && f.underline == run_.underline && f.color == run_.color)) {
      FlushRun();
      run_ = f;
      runStarted_ = true;
    }
    // Remembers the state, so further characters in that state take the fast path above.
    runState_ = cur_;
    run_.text += text;
  }

  // One \uN character. A character outside Unicode is shown as "?". A
  // noncharacter is dropped; so is a surrogate unless it is the low half
  // that directly follows its high half (the two make one character, itself
  // dropped when it is a noncharacter).
  void UnicodeEscape(int code) {
    // The pending high half is taken and cleared first, so it can pair only with this very escape.
    const int high = pendingHigh_;
    pendingHigh_ = 0;
    if (code <= 0 || code >= 0x110000) {
      AddText(QStringLiteral("?"));
      return;
    }
    const char32_t c = char32_t(code);
    if (QChar::isHighSurrogate(c)) {
      // Nothing is shown yet; the next escape decides whether a low half completes it.
      pendingHigh_ = code;
      return;
    }
    if (QChar::isLowSurrogate(c)) {
      if (high == 0) return;
      // For example, high 0xD83D and low 0xDE00 give U+1F600.
      const char32_t whole = QChar::surrogateToUcs4(char16_t(high), char16_t(code));
      if (!QChar::isNonCharacter(whole)) AddText(QString::fromUcs4(&whole, 1));
      return;
    }
    if (QChar::isNonCharacter(c)) return;
    AddText(QString::fromUcs4(&c, 1));
  }

  void CloseFontEntry() {
    QString name = fontName_.trimmed();
    if (name.endsWith(';')) name.chop(1);
    // A repeated font number replaces the earlier name.
    fonts_[fontNumber_] = name;
    runState_.halfPoints = -1;  // the next text looks its format up again
    fontName_.clear();
    cur_.fontEntryOpen = false;
  }

  void EndParagraph(bool explicitPar) {
    pendingHigh_ = 0;
    FlushRun();
    // An implicit end with nothing gathered outside a table adds nothing; an explicit \par always
    // adds a paragraph, even an empty one.
    if (!explicitPar && para_.runs.empty() && !inTable_) return;
    // The count includes paragraphs in cells. Going past the limit sets error_, which the caller
    // checks after the current control word or character.
    if (++paragraphs_ > kMaxParagraphs) {
      error_ = QStringLiteral("слишком много абзацев");
      return;
    }
    // Alignment and spacing carry over to the next paragraph until \pard resets them.
    const RichAlign align = para_.align;
    const double sb = para_.spaceBeforePt, sa = para_.spaceAfterPt;
    if (inTable_) {
      cell_.paragraphs.push_back(std::move(para_));
    } else {
      RichBlock b;
      b.paragraph = std::move(para_);
      doc_.blocks.push_back(std::move(b));
      lastBlockIsOpenTable_ = false;
    }
    para_ = RichParagraph{};
    para_.align = align;
    para_.spaceBeforePt = sb;
    para_.spaceAfterPt = sa;
  }

  void EndCell() {
    FlushRun();
    // A cell ending with text still gathered, or with no paragraph at all, gets one more
    // paragraph, so every kept cell has at least one.
    if (!para_.runs.empty() || cell_.paragraphs.empty()) EndParagraph(true);
    // Cells past kMaxCells are dropped but still reset, and parsing goes on.
    if (row_.cells.size() < kMaxCells) row_.cells.push_back(std::move(cell_));
    cell_ = RichCell{};
  }

  void EndRow() {
    // Text after the row's last \cell is kept as a final cell.
    if (!cell_.paragraphs.empty() || !para_.runs.empty()) EndCell();
    int prev = 0;
    for (size_t i = 0; i < row_.cells.size(); ++i) {
      // \cellx gives each cell's right edge in twips from the row's start; a cell without one is
      // 1440 twips wide. Example: \cellx2000\cellx5000 gives 100 pt and 150 pt, and a third cell
      // 72 pt.
      const int x = i < cellx_.size() ? cellx_[i] : prev + 1440;
      // At least 1 twip, even when edges are equal or out of order.
      row_.cells[i].widthPt = std::max(1, x - prev) / 20.0;
      prev = x;
    }
    if (!row_.cells.empty()) {
      // A row after an ordinary paragraph starts a new table block; consecutive rows share one.
      if (!lastBlockIsOpenTable_) doc_.blocks.push_back(RichBlock{});
      doc_.blocks.back().rows.push_back(std::move(row_));
      lastBlockIsOpenTable_ = true;
    }
    row_ = RichRow{};
    inTable_ = false;
  }

  bool ControlWord(QString& error) {
    ++pos_;  // backslash
    if (pos_ >= s_.size()) return Fail(error, QStringLiteral("файл обрезан"));
    const char c = s_[pos_];
    // Control symbol: a backslash and one character that is not a letter.
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      switch (c) {
        case '\'': {
          // Exactly two hexadecimal digits: no sign, no blank.
          if (pos_ + 2 > s_.size()) return Fail(error, QStringLiteral("файл обрезан"));
          const int high = HexDigit(s_[pos_]), low = HexDigit(s_[pos_ + 1]);
          pos_ += 2;
          if (high < 0 || low < 0) return Fail(error, QStringLiteral("неверный код символа"));
          const int v = high * 16 + low;
          // Values from 0x80 are Windows-1251 bytes; lower ones are used as they are.
          Char(QChar(v), v >= 0x80);
          break;
        }
        case '*': starDest_ = true; break;
        case '~': Char(QChar(0xA0), false); break;
        case '_': Char(QChar('-'), false); break;
        case '-': break;
        case '\\': case '{': case '}': Char(QChar::fromLatin1(c), false); break;
        // A backslash before a line break ends a paragraph, but only in page text.
        case '\r': case '\n': if (cur_.dest == Dest::Text) EndParagraph(true); break;
        default: break;
      }
      // True when there is no error; otherwise copies error_ into the caller's message and fails.
      return error_.isEmpty() || Fail(error, error_);
    }
    const qsizetype start = pos_;
    while (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_])) && pos_ - start < 32) ++pos_;
    const QByteArray word = s_.mid(start, pos_ - start);
    bool hasParam = false;
    long long param = 0;
    bool negative = false;
    if (pos_ < s_.size() && s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
      // Only the first ten digits count, which keeps the value within long long before clamping;
      // later digits are consumed and ignored.
      if (++digits <= 10) param = param * 10 + (s_[pos_] - '0');
      hasParam = true;
      ++pos_;
    }
    if (negative) param = -param;
    // One space after a control word is its delimiter and is consumed; further spaces are text.
    if (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    const bool wasGroupStart = groupStart_;
    groupStart_ = false;
    Word(word, hasParam, static_cast<int>(std::clamp<long long>(param, -2000000000LL, 2000000000LL)), wasGroupStart);
    return error_.isEmpty() || Fail(error, error_);
  }

  void Word(const QByteArray& w, bool hasParam, int p, bool groupStart) {
    // In a skipped group nothing has any effect, not even \par.
    if (cur_.dest == Dest::Skip) return;
    // A word after "\*", or any listed word, skips the rest of its group wherever it stands;
    // "\*\fonttbl" still reads the font table.
    if (starDest_ || SkippedDestination(w)) {
      starDest_ = false;
      FlushRun();
      if (w == "fonttbl") cur_.dest = Dest::FontTable;
      else cur_.dest = Dest::Skip;
      return;
    }
    (void)groupStart;
    if (w == "fonttbl") { FlushRun(); cur_.dest = Dest::FontTable; return; }
    if (w == "colortbl") { FlushRun(); cur_.dest = Dest::ColorTable; return; }
    if (cur_.dest == Dest::FontTable) {
      // Only \fN matters in the font table; words such as \fswiss or \fcharset are ignored.
      if (w == "f") { fontNumber_ = p; cur_.fontEntryOpen = true; fontName_.clear(); }
      return;
    }
    if (cur_.dest == Dest::ColorTable) {
      if (w == "red") red_ = std::clamp(p, 0, 255);
      else if (w == "green") green_ = std::clamp(p, 0, 255);
      else if (w == "blue") blue_ = std::clamp(p, 0, 255);
      return;
    }
    // A flag word with no parameter or a nonzero one switches on: \b on, \b0 off.
    const bool on = !hasParam || p != 0;
    if (w == "par") EndParagraph(true);
    else if (w == "line") AddText(QString(QChar::LineSeparator));
    else if (w == "tab") AddText(QStringLiteral("\t"));
    else if (w == "u") {
      UnicodeEscape(p < 0 ? p + 65536 : p);
      // Set after the escape, so the skip applies to the characters that follow it.
      skipChars_ = cur_.ucSkip;
    } else if (w == "uc") cur_.ucSkip = std::clamp(p, 0, 8);
    else if (w == "b") cur_.bold = on;
    else if (w == "i") cur_.italic = on;
    else if (w == "ul") cur_.underline = on;
    else if (w == "ulnone") cur_.underline = false;
    else if (w == "v") cur_.hidden = on;
    else if (w == "f") cur_.font = p;
    else if (w == "fs") cur_.halfPoints = std::clamp(hasParam ? p : 24, 2, 400);
    else if (w == "cf") cur_.color = p;
    else if (w == "plain") {
      // The font number is left as it is.
      cur_.bold = cur_.italic = cur_.underline = cur_.hidden = false;
      cur_.halfPoints = 24;
      cur_.color = 0;
    } else if (w == "pard") {
      // Resets paragraph properties and leaves table mode until the next \intbl.
      para_.align = RichAlign::Left;
      para_.spaceBeforePt = para_.spaceAfterPt = 0;
      inTable_ = false;
    } else if (w == "ql") para_.align = RichAlign::Left;
    else if (w == "qc") para_.align = RichAlign::Center;
    else if (w == "qr") para_.align = RichAlign::Right;
    else if (w == "qj") para_.align = RichAlign::Justify;
    else if (w == "sb") para_.spaceBeforePt = std::clamp(p, 0, 20000) / 20.0;
    else if (w == "sa") para_.spaceAfterPt = std::clamp(p, 0, 20000) / 20.0;
    else if (w == "trowd") { cellx_.clear(); }
    else if (w == "cellx") { if (cellx_.size() < kMaxCells) cellx_.push_back(std::clamp(p, 0, 200000)); }
    else if (w == "intbl") inTable_ = true;
    else if (w == "cell" || w == "nestcell") { inTable_ = true; EndCell(); }
    else if (w == "row" || w == "nestrow") EndRow();
    else if (w == "emdash") AddText(QString(QChar(0x2014)));
    else if (w == "endash") AddText(QString(QChar(0x2013)));
    else if (w == "bullet") AddText(QString(QChar(0x2022)));
    else if (w == "lquote") AddText(QString(QChar(0x2018)));
    else if (w == "rquote") AddText(QString(QChar(0x2019)));
    else if (w == "ldblquote") AddText(QString(QChar(0x201C)));
    else if (w == "rdblquote") AddText(QString(QChar(0x201D)));
    else if (w == "fldrslt") { /* the field's shown result is text */ }
  }
};

}  // namespace

// Parses into a local document, so `out` changes only on success; the size limit is checked before
// parsing. `error` may be null.
bool ReadRtf(const QByteArray& rtf, RichDoc& out, QString* error) {
  QString why;
  if (rtf.size() > kMaxRtfBytes) {
    why = QStringLiteral("файл слишком велик");
  } else {
    RichDoc doc;
    Parser p(rtf, doc);
    if (p.Run(why)) {
      out = std::move(doc);
      return true;
    }
  }
  if (error) *error = why;
  return false;
}

}  // namespace vestra::report
