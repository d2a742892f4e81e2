#pragma once

#include <QString>
#include <QStringList>

// The target address of a keyword in one canonical form and the strings that find it in a results
// page. Which engine a base address belongs to is the engine table's business (web/Engines.h).
namespace web {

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

}  // namespace web
