#pragma once

#include <QHash>
#include <QList>
#include <QStringView>

// How often each character occurs in one text, counted in one pass over it, so that the density
// of many keywords is read from the tally instead of passing over a long body text again for
// every character of every keyword.
namespace analysis {

class CharacterTally {
 public:
  CharacterTally() = default;
  explicit CharacterTally(QStringView text);

  // Occurrences of one character in the text: a single UTF-16 unit (also a lone surrogate, which
  // counts wherever that unit stands) or a surrogate pair. The same number as
  // QStringView(text).count(character, Qt::CaseSensitive); 0 for anything longer.
  qsizetype count(QStringView character) const;
  // Characters of the text, a surrogate pair counted once (as characterCount()).
  qsizetype characters() const { return characters_; }

 private:
  QList<qsizetype> units_;            // one counter per UTF-16 unit value; empty for an empty text
  QHash<char32_t, qsizetype> pairs_;  // surrogate pairs, by code point
  qsizetype characters_ = 0;
};

}  // namespace analysis
