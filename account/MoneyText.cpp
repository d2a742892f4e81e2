/*
 * Reads typed or stored numbers by their leading part, with no number giving 0, rounds halves to
 * even with a 32-bit range check, and writes amounts without exponents.
 */
#include "account/MoneyText.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace account::moneytext {

double leadingNumber(const QString& text) {
  static const QRegularExpression number(
      QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
  const auto m = number.match(text.trimmed());
  if (!m.hasMatch()) return 0;
  bool ok = false;
  const double value = m.captured(0).toDouble(&ok);
  // A match that overflows, such as "1e400", fails the finiteness check and gives 0.
  return ok && std::isfinite(value) ? value : 0;
}

std::optional<qint32> toInt32HalfEven(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  double whole = std::floor(value);
  const double fraction = value - whole;
  // Negative halves also go to the even neighbour: -2.5 has floor -3 and fraction 0.5, and since
  // -3 is odd the result is -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  if (whole < std::numeric_limits<qint32>::min() || whole > std::numeric_limits<qint32>::max())
    return std::nullopt;
  return static_cast<qint32>(whole);
}

QString decimal(double value) {
  // Whole values below 1e15 print as integers (60.0 gives "60"). Others print with 10 decimals and
  // have trailing zeros cut, so 12.5 gives "12.5".
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    return QString::number(static_cast<qint64>(value));
  QString text = QString::number(value, 'f', 10);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

std::optional<qint32> commission(double total) {
  return toInt32HalfEven(total / 10.0);
}

}  // namespace account::moneytext
