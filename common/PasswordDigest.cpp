/*
 * Computes the stored password digest. Spaces are stripped and the text is lower-cased, its
 * one-byte codes are hashed with MD5, and eight hex digits are kept.
 */
#include "common/PasswordDigest.h"

#include <QCryptographicHash>

#include "common/CodePage.h"

namespace common::passworddigest {

std::optional<QString> md5Hex(const QString& text, QString* error) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (const QChar c : text) {
    bool ok = false;
    const int code = common::codepage::ansiCode(c, &ok);
    // A character outside the code page, or one whose code needs more than one byte, ends the hash
    // with nothing.
    if (!ok || code < 0 || code > 255) {
      if (error) *error = QStringLiteral("溢出");
      return std::nullopt;
    }
    bytes.append(static_cast<char>(code));
  }
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())
      .toUpper();
}

QString normalise(const QString& text) {
  QString out = text;
  out.remove(QLatin1Char(' '));
  return out.toLower();
}

std::optional<QString> digest(const QString& password, QString* error) {
  const auto hex = md5Hex(normalise(password), error);
  if (!hex) return std::nullopt;
  // The upper-case hex from md5Hex is cut to its first 8 digits and lower-cased again.
  return hex->left(8).toLower();
}

}  // namespace common::passworddigest
