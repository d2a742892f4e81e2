#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The languages of a rewriting round trip, by their display names on the translator page's
// Chinese-language version (matched exactly, no language codes).
namespace articles {

inline const QString kEnglish = QStringLiteral("英文");
inline const QString kSimplifiedChinese = QStringLiteral("简体中文");
inline constexpr int kIntermediateCount = 35;
inline constexpr int kSourceProbeChars = 10;

// The intermediate languages; r = 1..35 names entry r - 1.
const QStringList& intermediateLanguages();
// Display name for r in 1..35 (empty outside).
QString intermediateLanguage(int r);
// r := integer part of (35 * u + 1) for u in [0, 1).
int intermediateIndexFor(double u);
// A fresh random choice.
QString randomIntermediateLanguage();

// Whether a character is double-byte in the ANSI code page (its code has the high bit set). A
// Unicode code page setting falls back to GBK, the code page this rule was made for.
bool isDoubleByte(QChar c);
// "简体中文" when one of the first ten characters is double-byte, else "英文".
QString sourceLanguage(const QString& text);

// The translator's start page: the configured address with the Chinese-language query.
QUrl translatorStartUrl(const QString& address);

}  // namespace articles
