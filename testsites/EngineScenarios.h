#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The simulated engines' scenario table: which results each keyword has, page by page, and the
// JSON file the demo user edits to change it.
namespace testsites {

struct EngineScenario {
  enum class Block { None, Once, Always };

  QString keyword;
  QStringList engines;        // "google", "baidu", "sogou"; empty: all three
  int pages = 10;             // length of the result list in pages
  QStringList results;        // results in rank order from position 1; the rest are fillers
  QMap<int, QString> placed;  // rank position (1-based, ten a page) -> address, over the above
  int scriptDelayMs = 0;      // > 0: the results and the engine's footer arrive by script later
  int answerDelayMs = 0;      // > 0: the server answers this late
  Block block = Block::None;  // Google only: the block page once, or on every request
  bool newWindow = false;     // result links open in a new window (target="_blank")
  QStringList sponsored;      // sponsored entries shown on every page before the results
  // What the engine shows instead of (or how it shows) its results pages:
  //   "results"       the results pages (the default)
  //   "verification"  its verification page (Google /sorry/index with a reCAPTCHA form, Baidu
  //                   百度安全验证 in place, Sogou /antispider/) until the user presses the
  //                   page's "完成验证" button, then the results
  //   "consent"       Google's consent page in French on consent.google.*
  //   "error503"      an HTTP 503 page with the engine's footer
  //   "home"          a redirect to the engine's home page
  //   "late-entries"  the footer at once, the entries and the pager by script 800 ms later
  //   "current-markup" the results in today's markup (Google: classless blocks in #rso)
  //   "renamed"       the entries' classes renamed, container, headings and pager kept
  //   "unrecognised"  classes and container renamed, no headings, the pager kept
  //   "unrecognised-nopager"  the same without a pager
  //   "pager-first"   the pager and footer at once, the entries by script 2.5 s later
  //   "english"       the engine's interface in English ("Next page >")
  //   "hanging-image" one image from a host that never answers
  //   "mobile-unrecognised"  the desktop pages as usual, the mobile pages (a phone's user agent)
  //                   in unrecognised markup
  //   "verification-en", "verification-de", "soft-block"  a verification page in English, in
  //                   German, or a script challenge, at the results address, known only by its
  //                   captcha frame, captcha form or challenge script; cleared like the others
  QString shown = QStringLiteral("results");
  // A card in the engine's side column linking to this address, on every page.
  QString sideCard;
  // Result links go through the engine's redirect address ("/link?url=…"); the entry shows the
  // target only in its displayed address and its mu attribute (as Baidu does).
  bool redirectLinks = false;

  // The result address at a rank position (1-based); a filler when nothing is set there.
  QString resultAt(int position) const;
};

// The hard cases the walker, rank update and keyword editing are tested on. Targets live under
// example.com hosts; fillers under result-N.example.net.
QList<EngineScenario> engineTestScenarios();

// The table as JSON ({"scenarios": [...]}) and back. Reading skips entries without a keyword;
// unreadable JSON sets error and gives an empty table.
QList<EngineScenario> scenariosFromJson(const QByteArray& bytes, QString* error);
QByteArray scenariosToJson(const QList<EngineScenario>& scenarios);
// Writes the table as that JSON file, whole or not at all.
bool saveScenarioFile(const QString& path, const QList<EngineScenario>& scenarios,
                      QString* error = nullptr);

// The demo's table. With a port, its targets are the target sites on that port
// ("http://www.demo-shop.site.localhost:PORT/"); without, example.com addresses.
QList<EngineScenario> demoEngineScenarios(quint16 port = 0);

}  // namespace testsites
