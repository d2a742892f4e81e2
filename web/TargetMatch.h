#pragma once

#include <QString>
#include <QStringList>

// The target address of a keyword in one canonical form, the strings that find it in a results
// page, and the engine of a base address.
namespace web {

enum class Engine { Unknown, Google, Baidu, Sogou };

// Lower case, no "http://", no leading "www.", ending in exactly one "/".
// "http://www.Example.com" -> "example.com/"; "https://www.example.com" ->
// "https:/www.example.com/".
QString NormaliseTarget(const QString& target);

// The strings whose presence in a page (or one link address) means the page links to the target:
// "http://" + c and "http://www." + c, then the same two with "https://", because today's engines
// list https addresses. A target typed with another scheme ("https://", "HTTP://") matches by
// its host and path.
QStringList TargetMatchStrings(const QString& target);

// Plain case-sensitive substring search for any of the match strings.
bool ContainsTarget(const QString& text, const QStringList& matchStrings);

// ".google.", ".baidu." or ".sogou." whose first occurrence lies after the first character, tested
// in that order.
Engine EngineOf(const QString& baseAddress);

// The body text of a loaded engine page holds "google ", "baidu " or "sogou." (lower-cased).
bool EnginePageLoaded(const QString& bodyText);
// Those texts, for a test made in the page.
const QStringList& EnginePageTexts();

}  // namespace web
