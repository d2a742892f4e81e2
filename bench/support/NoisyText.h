#pragma once

#include <QRandomGenerator>
#include <QString>

namespace bench {

// Text that hardly compresses (about 0.75 bytes compressed a character), as a results page full
// of distinct tokens and scripts would. The same text for the same size on every run.
inline QString noisyText(qsizetype size) {
  static const QString alphabet =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<>/=\"\n");
  QRandomGenerator random(42);
  QString text(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) text[i] = alphabet[int(random.bounded(alphabet.size()))];
  return text;
}

}  // namespace bench
