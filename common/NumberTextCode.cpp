/*
 * Converts text to and from the number-text code one character at a time through the code page's
 * ANSI codes. On the first character or piece that fails, it gives nothing and writes the cause
 * into the optional error text.
 */
#include "common/NumberTextCode.h"

#include <QStringList>
#include <cmath>

#include "common/CodePage.h"

namespace common::numbertext {
namespace {

bool fitsInt16(long value) {
  return value >= -32768 && value <= 32767;
}

}  // namespace

std::optional<QString> encode(const QString& text, QString* error) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    bool ok = false;
    const int code = common::codepage::ansiCode(text[i], &ok);
    if (!ok) {
      if (error) *error = QStringLiteral("字符无法转换：%1").arg(text[i]);
      return std::nullopt;
    }
    const long product = long(kMultiplier) * code;
    const long number = product + kOffset;
    // Both the product and the sum must fit 16 bits. Code 100 gives product -14900 and number
    // 9017, while code 220 gives product -32780 and is refused.
    if (!fitsInt16(product) || !fitsInt16(number)) {
      if (error) *error = QStringLiteral("溢出");
      return std::nullopt;
    }
    out += QString::number(number);
    out += QLatin1Char(' ');
  }
  return out;
}

std::optional<QString> decode(const QString& text, QString* error) {
  QString out;
  const QStringList pieces = text.split(QLatin1Char(' '));
  for (const QString& piece : pieces) {
    // Empty pieces come from the trailing space after the last number and from doubled spaces;
    // skipping them makes an empty input decode to an empty text.
    if (piece.isEmpty()) continue;
    bool ok = false;
    const double value = piece.trimmed().toDouble(&ok);
    if (!ok) {
      if (error) *error = QStringLiteral("类型不匹配：%1").arg(piece.left(20));
      return std::nullopt;
    }
    // Inverts the encoding: 9017 gives (9017 - 23917) / -149 = 100, and a value between two steps
    // rounds to the nearest code.
    const double code = std::nearbyint((value - kOffset) / kMultiplier);  // halves to even
    // "nan" and "inf" read as numbers; only a finite value may be cast to int.
    if (!std::isfinite(code) || std::fabs(code) > 65535) {
      if (error) *error = QStringLiteral("无效的过程调用或参数");
      return std::nullopt;
    }
    const QString character = common::codepage::fromAnsiCode(static_cast<int>(code), &ok);
    if (!ok) {
      if (error) *error = QStringLiteral("无效的过程调用或参数");
      return std::nullopt;
    }
    out += character;
  }
  return out;
}

}  // namespace common::numbertext
