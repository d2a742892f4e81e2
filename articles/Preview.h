#pragma once

#include <QString>

namespace articles {

// The preview page of an article (text with CR LF line breaks): the title as a green heading, the
// category, then the text with each CR LF shown as <br>. The article is HTML by intent (its links
// are to be seen as links); the view that shows it runs no script and loads nothing remote.
QString previewHtml(const QString& title, const QString& kind, const QString& article);

}  // namespace articles
