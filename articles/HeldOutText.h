#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What a translation must not touch: the article's HTML links and the user's keywords. They are
// held out of the text sent to the translator, each replaced by a numbered mark that translators
// pass through as it is, and put back into the answer.
namespace articles {

struct HeldOut {
  QString text;        // the article with every held-out piece replaced by its mark
  QStringList pieces;  // piece n (0-based) stands behind mark n
  QList<int> uses;     // how often mark n stands in text (a keyword may occur several times)
};

// The mark of piece n: "[[n]]".
QString heldOutMark(int n);

// Holds out every link (<a ...>...</a>, in any letter case) and any text of the article that
// reads as a mark, then every occurrence of each keyword, the longer keywords first (so
// "网站优化" is held whole where "网站" is a keyword too). Empty keywords are ignored.
HeldOut holdOut(const QString& article, const QStringList& keywords);

// The answer with every mark replaced by its piece; a translator may have put blanks inside a
// mark. Nothing when a mark comes back less or more often than it was sent: a link or keyword
// would be lost or doubled.
std::optional<QString> putBack(const QString& answer, const HeldOut& held);

}  // namespace articles
