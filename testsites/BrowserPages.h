#pragma once

#include <QString>

#include "testsites/SiteServer.h"

// The simulated pages of the browser facade's tests and benchmark (any host, e.g.
// http://pages.localhost:PORT/...):
//   /plain       title, meta description/keywords, anchors (relative, absolute, with title), a text
//   /late        body text added by a script after ?ms= milliseconds (default 600)
//   /never       never answered (the load never finishes)
//   /stalled     HTML arrives at once, an image never does (the load never finishes)
//   /dialogs     alert, confirm and prompt while loading; the page writes what they returned
//   /throws      a script that throws while loading, then content
//   /popup       window.open button (id "open") and a target=_blank link (id "blank") to /plain
//   /form        form id "f" with INPUT name "wd" (pre-filled "ok"), GET to /result
//   /result      echoes the query "wd" as "result:WD"
//   /mousedown   a link whose onmousedown handler rewrites its href and the body
//   /translator  AjaxWaitImage, InputText, TranslationOutput, TranslateButton and language anchors
//                with ondragstart "_ToDDL"/"_FromDDL" (the translator page's shape)
//   /large       10,000 anchors and about 1 MB of text
//   /remove      a button (id "rm") whose click removes the element with id "victim"
//   /img         a 1x1 GIF (counts requests: a preview must not reach it)
namespace testsites {

void registerBrowserPages(SiteServer& server, const QString& host = QString());

// The /large page's text (also used by the benchmark for the same-page bare load).
QString largePageHtml();

}  // namespace testsites
