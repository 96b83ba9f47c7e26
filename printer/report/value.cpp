/*
 * Turns report literals into typed values and values back into memo text. ParseLiteral tries a
 * quoted text, then True or False, then a number through ParseNumber, and otherwise keeps the
 * input as text. DisplayText turns a value back into text: numbers use "," as the decimal
 * separator, through FixedText when a decimal count from 0 to 15 is given and through
 * ShortestNumberText otherwise.
 */
#include "printer/report/value.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vestra::report {

namespace {

// Succeeds only when the whole trimmed text is one number. Every comma becomes a dot, so "1,5"
// reads as 1.5, while "1,2,3" fails because from_chars stops before the end.
bool ParseNumber(const QString& s, double& out) {
  std::string t = s.trimmed().toStdString();
  if (t.empty()) return false;
  for (char& c : t) {
    if (c == ',') c = '.';
  }
  const char* b = t.data();
  const char* e = b + t.size();
  // std::from_chars does not accept a leading plus sign, so it is stepped over here.
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p == e;
}

}  // namespace

// An apostrophe alone is too short to count as quoted text, so it falls through and is kept as
// text.
Value ParseLiteral(const QString& literal) {
  const QString s = literal.trimmed();
  if (s.size() >= 2 && s.startsWith('\'') && s.endsWith('\'')) {
    QString inner = s.mid(1, s.size() - 2);
    // Example: the literal 'it''s' gives the text it's, and '' gives an empty text.
    inner.replace(QStringLiteral("''"), QStringLiteral("'"));
    return Value::Text(inner);
  }
  if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return Value::Boolean(true);
  if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return Value::Boolean(false);
  double x = 0;
  if (ParseNumber(s, x)) return Value::Number(x);
  // The untrimmed input is returned, so surrounding spaces of a bare word stay.
  return Value::Text(literal);
}

QString ShortestNumberText(double x) {
  if (!std::isfinite(x)) return QStringLiteral(" -");
  if (x == 0) x = 0;  // no "-0"
  // Fixed notation, never an exponent: 0.0006 shows as "0,0006". The
  // largest double needs 309 digits before the point.
  char buf[400];
  // Fixed format with no precision gives the shortest digits that read back to the same double, so
  // 891.09 gives "891.09" and becomes "891,09".
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (ec != std::errc()) return QStringLiteral(" -");
  QString t = QString::fromLatin1(buf, static_cast<int>(p - buf));
  t.replace('.', ',');
  return t;
}

namespace {

// Works on the decimal digits of |x| and adds the sign at the end.
QString FixedText(double x, int decimals) {
  // Half away from zero on the decimal value: start from the shortest
  // round-trip digits, so 0.125 to two decimals gives 0,13.
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed);
  if (ec != std::errc()) return QStringLiteral(" -");
  std::string digits(buf, p);
  std::string intPart = digits, frac;
  if (auto dot = digits.find('.'); dot != std::string::npos) {
    intPart = digits.substr(0, dot);
    frac = digits.substr(dot + 1);
  }
  // The first dropped digit decides the rounding. Example: x = 9.96 with one decimal has the
  // fraction "96"; the dropped '6' rounds up, so "99" carries to "100", giving "10,0".
  bool roundUp = static_cast<int>(frac.size()) > decimals && frac[decimals] >= '5';
  frac.resize(decimals, '0');
  std::string all = intPart + frac;
  if (roundUp) {
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0; --i) {
      if (all[i] == '9') { all[i] = '0'; continue; }
      ++all[i];
      break;
    }
    // The carry ran past the first digit, so the number gains a leading 1.
    if (i < 0) all.insert(all.begin(), '1');
  }
  std::string ip = all.substr(0, all.size() - decimals);
  std::string fp = all.substr(all.size() - decimals);
  // A value that rounds to all zeros loses its sign: -0.004 with two decimals shows "0,00".
  bool zero = all.find_first_not_of('0') == std::string::npos;
  // With zero decimals there is no separator: 2.5 gives "3".
  std::string out = (x < 0 && !zero ? "-" : "") + ip + (decimals > 0 ? "," + fp : "");
  return QString::fromStdString(out);
}

}  // namespace

QString DisplayText(const Value& value, int decimals) {
  switch (value.kind) {
    case Value::Kind::Empty: return {};
    case Value::Kind::Text: return value.text;
    case Value::Kind::Boolean: return value.flag ? QStringLiteral("True") : QStringLiteral("False");
    case Value::Kind::Number:
      if (!std::isfinite(value.number)) return QStringLiteral(" -");
      // Any count outside 0 to 15, including the default -1, selects the shortest text.
      if (decimals >= 0 && decimals <= 15) return FixedText(value.number, decimals);
      return ShortestNumberText(value.number);
  }
  return {};
}

}  // namespace vestra::report
