/*
 * Turns the endpoint's answer into one connection string: choose decodes it with the number-text
 * code, checks that it looks like connection data, splits it on "|data|", takes the part for the
 * network line, trims its spaces and removes the two markers.
 */
#include "startup/BootstrapAnswer.h"

#include <QStringList>

#include "common/NumberTextCode.h"

namespace startup::bootstrapanswer {

Choice choose(const QString& answer, int networkLine) {
  Choice choice;
  // Ten characters or fewer mean no connection data rather than a fault, so the choice stays
  // NoConnection.
  if (answer.size() <= 10) return choice;
  QString error;
  const auto decoded = common::numbertext::decode(answer, &error);
  if (!decoded) {
    choice.outcome = Outcome::Fault;
    choice.error = error;
    return choice;
  }
  static const QString separator = QStringLiteral("|data|");
  if (!decoded->toLower().contains(QLatin1String("provider")) || !decoded->contains(separator))
    return choice;
  const QStringList parts = decoded->split(separator);
  const int index = networkLine != 0 ? 2 : 1;
  if (index >= parts.size()) {
    choice.outcome = Outcome::Fault;
    choice.error = QStringLiteral("下标越界");
    return choice;
  }
  choice.outcome = Outcome::Chosen;
  choice.connection = removeMarkers(trimSpaces(parts[index]));
  return choice;
}

QString removeMarkers(QString text) {
  text.remove(QStringLiteral("57_region"));
  text.remove(QStringLiteral("8region3"));
  return text;
}

QString trimSpaces(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin] == QLatin1Char(' ')) ++begin;
  while (end > begin && text[end - 1] == QLatin1Char(' ')) --end;
  return text.mid(begin, end - begin);
}

}  // namespace startup::bootstrapanswer
