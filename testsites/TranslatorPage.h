#pragma once

#include <QString>
#include <QStringList>

#include "testsites/SiteServer.h"

// The simulated web translator that the rewriting drives (demo and tests):
//   "AjaxWaitImage"     busy image, style visibility "visible" while a translation is under way
//   "InputText"         source text box (innerText)
//   "TranslationOutput" result box (innerText)
//   "TranslateButton"   starts a translation
//   language anchors    ondragstart text with "_FromDDL" (source list) or "_ToDDL" (target list),
//                       inner HTML the Chinese display name; a click selects the language
//   "history"           one <li> "FROM>TO" per translation started, for the tests
// The "translation" is deterministic: into a language other than English or Simplified Chinese
// the text is tagged "〔LANGUAGE〕"; a tagged text translated back loses the tag and is reworded
// (a few fixed word substitutions of the target language), so a round trip visibly changes it:
//   Chinese  我们→咱们 非常→十分 很→挺 可以→能够 因为→由于 但是→不过 网站→站点 文章→文稿 的→之
//   English  very→quite good→fine big→large help→assist fast→quick important→essential
//            website→site article→piece (whole lower-case words)
namespace testsites {

struct TranslatorOptions {
  int busyMs = 300;    // how long the busy image shows before the answer
  bool never = false;  // shows the busy image and never answers
};

// The page's HTML (its script included).
QString translatorPageHtml(const TranslatorOptions& options = {});

// The display names the page offers (both lists).
QStringList translatorLanguages();

// Serves the page at path on host ("" = any); "/never" beside it serves the never-answering
// variant when path is "/".
void registerTranslatorPage(SiteServer& server, const QString& host = QString(),
                            const QString& path = QStringLiteral("/"),
                            const TranslatorOptions& options = {});

}  // namespace testsites
