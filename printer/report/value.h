// Values of report variables. Fill routines hand values over as report
// literals, the way they would write them into an expression: a quoted text
// ('it''s'), a number (12 or 891.09) or True/False. There is no expression
// language beyond that: a literal names exactly one value.
#pragma once

#include <QString>

namespace vestra::report {

struct Value {
  enum class Kind { Empty, Text, Number, Boolean };
  Kind kind = Kind::Empty;
  QString text;
  double number = 0;
  bool flag = false;

  static Value Text(const QString& t) { Value v; v.kind = Kind::Text; v.text = t; return v; }
  static Value Number(double x) { Value v; v.kind = Kind::Number; v.number = x; return v; }
  static Value Boolean(bool b) { Value v; v.kind = Kind::Boolean; v.flag = b; return v; }

  bool IsTrue() const { return kind == Kind::Boolean ? flag : kind == Kind::Number && number != 0; }
};

// Reads one literal: 'text' (a doubled apostrophe stands for one), a number
// with "." or "," as separator, True or False (any case). Anything else is
// taken as plain text, so that a bare word never disappears from a page.
Value ParseLiteral(const QString& literal);

// The text a value shows in a memo. A number without display format shows
// as its shortest round-trip text in fixed notation with "," (891.09 ->
// "891,09", 0.0006 -> "0,0006", never an exponent); with
// `decimals` >= 0 it is rounded half away from zero to that many decimals.
// A value that is not finite shows as " -". Booleans show as True/False.
QString DisplayText(const Value& value, int decimals = -1);

// Shortest round-trip text of x in fixed notation with "," as separator.
QString ShortestNumberText(double x);

}  // namespace vestra::report
