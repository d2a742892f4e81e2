#include "analysis/CharacterTally.h"

#include <QChar>

namespace analysis {

namespace {
constexpr qsizetype kUnitValues = 0x10000;
}  // namespace

CharacterTally::CharacterTally(QStringView text) {
  const qsizetype n = text.size();
  if (n == 0) return;
  units_.resize(kUnitValues);
  qsizetype* units = units_.data();
  const char16_t* s = text.utf16();
  for (qsizetype i = 0; i < n; ++i) ++units[s[i]];
  characters_ = n;
  // Pairs only where the text holds a high surrogate at all (most pages hold none).
  qsizetype highs = 0;
  for (char16_t u = 0xD800; u <= 0xDBFF; ++u) highs += units[u];
  if (highs == 0) return;
  for (qsizetype i = 0; i + 1 < n; ++i) {
    if (QChar::isHighSurrogate(s[i]) && QChar::isLowSurrogate(s[i + 1])) {
      ++pairs_[QChar::surrogateToUcs4(s[i], s[i + 1])];
      --characters_;
      ++i;
    }
  }
}

qsizetype CharacterTally::count(QStringView character) const {
  if (units_.isEmpty()) return 0;
  if (character.size() == 1) return units_[character[0].unicode()];
  if (character.size() == 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
    return pairs_.value(QChar::surrogateToUcs4(character[0], character[1]));
  return 0;
}

}  // namespace analysis
