#pragma once

// browser::Browser — the ONE facade over Qt WebEngine for every browser-driven feature
// (the result walker, the optimisation run, page analysis, rewriting, the article preview).
//
// Construct it over a view you own (Web0, Webgo, lseoweb, lwebtran, lview):
//     browser::Browser web0(page.Web0);           // a browser::SilentPage goes on the view at
//                                                 // the first use
//     browser::Browser webgo(page.Webgo);
//     web0.setNewWindowTarget(&webgo);            // new windows open in Webgo
// or without a view (tests, off-screen work): browser::Browser b;
//
// Everything runs on the UI thread. Two layers:
// The page, and with the first page the whole browser (context, helper processes), is made at the
// first navigation, script or page() call, never in the constructor: options set before then are
// applied to it. location() and stopLoading() make none (no page: an empty location).
//
//  * async:  navigate(url) — returns at once; signals loadStarted/loadFinished/urlChanged are
//            forwarded from the current page.
//  * sync:   helpers that wait through common/Wait.h (local event loop woken by loadFinished and
//            urlChanged, plus a 20 ms poll for what no signal announces), end on the
//            StopFlag within one poll, and have a bound (ms, common::wait::kNoBound = none). They
//            never block on a modal box (silent mode) and never busy-loop. Script reads without a
//            StopFlag use kScriptBoundMs as their bound and return an empty value on failure.
//
// clang-format off
//   bool navigate(url)                       refuses "", non-http(s) (only about:blank allowed)
//   bool navigateAndWait(url, stop, bound)   new document parsed (or loadFinished) — works when the
//                                            same address is asked twice; false on refusal, load
//                                            failure (unreachable host), stop or bound
//   QUrl location()                          the current location (page url)
//   PageAnswer navigateAndWaitFor(url, test, stop, bound)
//                                            as navigateAndWait, until a new document's body passes
//                                            a PageTest; answers "shown" and one flag per needle
//   QString html()                           document.documentElement.outerHTML; "" for a page that
//                                            was cleared / has no content
//   optional<LinkLookup> findLinkByText(text, orHtmlContains, stop)
//                                            first A whose inner text is exactly text, else whether
//                                            html() contains the other text (one round trip)
//   bool setHtml(text, stop, bound)          writes the page's HTML; setHtml("") clears the page
//                                            and waits until html() reads ""
//   bool pageShown()                         a real page is shown (not Chromium's error page)
//   QString bodyText()                       document.body.innerText ("" without a body or on an
//                                            error page)
//   std::optional<Snapshot> snapshot(stop)   ALL elements (document.all order) in ONE script call;
//                                            optional field mask (browser::Field) for big pages
//   Action click(snap, index) / setValue(snap, index, value)
//                                            act on snap.elements[index] in the page; Action::Stale
//                                            when a newer snapshot was taken or the document was
//                                            replaced, Action::Gone when the element left the DOM
//   optional<FormFill> fillAndSubmit(inputName, value, formId, stop)
//                                            first INPUT of that name: value set, form submitted
//   Action clickLink(allIndex, href, mouseDownFirst, stop)
//                                            the A at document.all[allIndex] if its href is href
//   ElementInfo elementById(id[, stop])      exists, style.visibility, computed visibility, texts
//   Action clickById(id), setInnerTextById(id, text)
//   common::wait::Result waitForScript(js, stop, bound)          poll until the expression is truthy
//   common::wait::Result waitOnPage(pred, stop, bound)           poll a test of the page (its body text,
//                                                                its location), woken by its signals
//   std::optional<QVariant> evaluate(js, stop, bound)    one script, result (nullopt on failure)
// clang-format on
//
// Scripts of the facade run in an isolated world (QWebEngineScript::ApplicationWorld): they see the
// DOM, not the page's JavaScript globals, so a page cannot tamper with the snapshot bookkeeping;
// DOM events fired from there (click, mousedown, submit) do reach the page's own handlers.
//
// Silent mode (on by default, setSilent(false) to switch it off): alert/confirm/prompt never open a
// box (confirm answers false; prompt is cancelled); they are recorded in
// suppressedDialogs(); console messages are dropped. With silent mode off, the dialogs go through
// common/widgets/Dialogs.h hooks (so tests still capture them).
// Certificate errors are refused (the load fails) unless setAcceptBadCertificates(true)
// (client.ini); each one is recorded in certificateErrors() and signalled by certificateRefused().
// Preview view (article preview): setScriptsEnabled(false) + setRemoteLoadsEnabled(false): no
// script runs, no http(s)/file request leaves the page, and link navigations are refused; the
// facade's own scripts (html(), bodyText(), ...) still work.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

#include "browser/Bounds.h"
#include "browser/SilentPage.h"
#include "browser/Snapshot.h"
#include "common/StopFlag.h"
#include "common/Wait.h"

#include <QWebEngineView>

namespace browser {

enum class Action {
  Ok,
  Stale,   // the snapshot is not the latest of this page, or the document was replaced
  Gone,    // the element (or the form / id) is no longer in the document
  Failed,  // bad index, script failure, time-out or stop
};
const char* toString(Action a);

// What navigateAndWaitFor waits for on the new document, and what it asks of it. Data only: the
// page-side test is the facade's own.
struct PageTest {
  // The body's inner text, lower-cased, contains one of these (lower-case) texts; an empty list
  // lets any body pass.
  QStringList bodyTexts;
  // Asked of a shown page that passed: whether html() contains each (case-sensitive substring).
  QStringList needles;
};

// What navigateAndWaitFor saw.
struct PageAnswer {
  bool navigated = false;  // false: the address was refused, nothing was loaded
  common::wait::Result waited = common::wait::Result::TimedOut;
  bool passed = false;     // a new document's body showed one of PageTest::bodyTexts
  bool shown = false;      // ... and pageShown() held for it
  bool htmlEmpty = false;  // ... and html() read "" (asked only of a shown page that passed)
  QList<bool> found;       // one answer per PageTest::needles (only for a shown page that passed)
};

// What findLinkByText saw in one round trip.
struct LinkLookup {
  bool found = false;         // an A with exactly that inner text exists
  QString href;               // its href as the browser resolves it
  bool htmlContains = false;  // without such a link: html() contains the other text
};

// What fillAndSubmit did in one round trip.
struct FormFill {
  bool filled = false;  // an INPUT of that name was there: its value set, the form submitted
  QString previous;     // its value before
  bool shown = true;    // false: no box, and the page shows nothing (an error page, no body)
};

struct ElementInfo {
  bool exists = false;
  QString tagName;
  QString styleVisibility;     // element.style.visibility (inline style, as IE's Style.visibility)
  QString computedVisibility;  // getComputedStyle(element).visibility
  QString innerText;
  QString innerHTML;
  QString value;
};

class Browser : public QObject {
  Q_OBJECT

 public:
  // Over a view: its SilentPage is installed on it at the first use (the view keeps ownership of
  // its pages). The view should stay hidden until then: a shown view without a page makes a
  // default page of its own (common/widgets/ViewOnFirstLoad.h).
  explicit Browser(QWebEngineView* view, QObject* parent = nullptr);
  // Without a view: owns its page.
  explicit Browser(QObject* parent = nullptr);
  ~Browser() override;

  SilentPage* page() { return ensurePage(); }  // makes the page if there is none yet
  bool hasPage() const { return !page_.isNull(); }
  // Gives the page back, and with it its renderer, once nothing it shows is needed (a closed
  // preview, a window hidden again): the view goes back behind its blank panel
  // (common/widgets/ViewOnFirstLoad.h) and the next use makes a fresh page with the same modes.
  // Not while one of this facade's waits runs on the page (false, nothing given back).
  bool releasePage();
  // While the view is hidden (its tab left) for afterMs with no work on the page, the page is
  // discarded (Qt's page lifecycle): its renderer goes, the page keeps its address and history.
  // Shown again, it is made active and loads its address anew; work on it while discarded starts
  // from a fresh page instead. 0 (the default): never.
  void setDiscardWhenHidden(int afterMs);
  bool isDiscarded() const;

  // --- modes -------------------------------------------------------------------------------
  void setSilent(bool on);
  bool isSilent() const;
  // "alert: text", "confirm: text", "prompt: text": the last kMaxDialogs, oldest first, each
  // text cut to kMaxDialogText characters (a page may call alert() in a loop).
  QStringList suppressedDialogs() const;
  static constexpr int kMaxDialogs = 100;
  static constexpr int kMaxDialogText = 1000;

  void setAcceptBadCertificates(bool accept);  // default false: refused
  QStringList certificateErrors() const;       // "url | description" of each refused one

  void setScriptsEnabled(bool on);      // page scripts (the facade's own still run)
  void setRemoteLoadsEnabled(bool on);  // off: no http(s)/ftp/ws/file requests, no navigations
  // On: this page asks and lays out as a phone: its requests carry kMobileUserAgent, its new
  // documents see the phone (phoneScript()), and its view, if it has one, is held to the phone's
  // width (kPhoneWidth). Other pages are not touched. A page without a view keeps its own size.
  void setMobile(bool on);
  bool isMobile() const { return options_.mobile; }
  // Both off at once: the article preview.
  void makePreview() {
    setScriptsEnabled(false);
    setRemoteLoadsEnabled(false);
  }

  // New windows opened by this page (window.open, target=_blank) load in `target` (Webgo); the
  // target is switched to silent mode. nullptr: new windows are ignored (recorded only).
  void setNewWindowTarget(Browser* target);
  int newWindowCount() const { return newWindows_; }

  // --- async -------------------------------------------------------------------------------
  // Starts a navigation. Refuses (false, nothing loaded) an empty address and any scheme other
  // than http, https and about:blank.
  bool navigate(const QString& url);
  bool navigate(const QUrl& url);
  void stopLoading();
  bool isLoading() const { return loading_; }

  // --- sync (wait helper) ------------------------------------------------------------------
  bool navigateAndWait(const QString& url, StopFlag& stop, int boundMs = kNavigateBoundMs);
  bool navigateAndWait(const QString& url, int boundMs = kNavigateBoundMs);
  // Marks the document shown now, navigates, and waits until a new document's body passes the
  // test (one page-side call per try, woken by the page's signals and the poll), or until a
  // finished load leaves no shown page. A page that passed but is not shown also ends the wait.
  // Stopped or at the bound, `waited` says so; the load is left as it is (the caller decides).
  PageAnswer navigateAndWaitFor(const QString& url, const PageTest& test, StopFlag& stop,
                                int boundMs = kNavigateBoundMs);

  // Marks the document shown now, navigates, and asks probeJs of each new document (one script
  // call per try) until done() accepts its reply, woken by the page's signals and the poll.
  // Stopped or at the bound, `waited` says so; the load is left as it is.
  struct ProbeAnswer {
    bool navigated = false;  // false: the address was refused, nothing was loaded
    common::wait::Result waited = common::wait::Result::TimedOut;
  };
  ProbeAnswer navigateAndProbe(const QString& url, const QString& probeJs,
                               const std::function<bool(const QVariant&)>& done, StopFlag& stop,
                               int boundMs = kNavigateBoundMs);
  // The HTTP status of the last finished load when the server answered with an error status
  // (4xx, 5xx), else 0.
  int lastHttpError() const { return lastHttpError_; }

  QUrl location() const;
  QString html();
  bool setHtml(const QString& text, StopFlag& stop, int boundMs = kNavigateBoundMs,
               const QUrl& baseUrl = QUrl());
  bool setHtml(const QString& text, int boundMs = kNavigateBoundMs, const QUrl& baseUrl = QUrl());
  bool clear(StopFlag& stop, int boundMs = kNavigateBoundMs) {
    return setHtml(QString(), stop, boundMs);
  }
  // The one test of "a real page was shown": false on Chromium's own error page, for a document
  // without a body, and when the page cannot be read. Verdicts are drawn only from a shown page.
  bool pageShown();
  // The first A (document order) whose inner text is exactly `text`; without one, whether html()
  // contains `orHtmlContains`. One round trip; nullopt when the page cannot be read.
  std::optional<LinkLookup> findLinkByText(const QString& text, const QString& orHtmlContains,
                                           StopFlag& stop, int boundMs = kScriptBoundMs);
  QString bodyText();
  QString title();

  std::optional<Snapshot> snapshot(StopFlag& stop, int boundMs = kScriptBoundMs,
                                   unsigned fields = AllFields);
  std::optional<Snapshot> snapshot(unsigned fields = AllFields);

  Action click(const Snapshot& snap, int index);
  Action setValue(const Snapshot& snap, int index, const QString& value);
  // One round trip: the first INPUT (document order) whose name is inputName gets the value, then
  // the form with id formId is submitted. nullopt when the page cannot be read.
  std::optional<FormFill> fillAndSubmit(const QString& inputName, const QString& value,
                                        const QString& formId, StopFlag& stop);
  // One round trip: clicks the link at document.all[allIndex] (as a results page's read gave it)
  // when it is still an A whose href is href; mouseDownFirst fires its mousedown before, as a
  // person's click does. Action::Gone when the document no longer has that link there.
  Action clickLink(int allIndex, const QString& href, bool mouseDownFirst, StopFlag& stop);

  ElementInfo elementById(const QString& id);
  ElementInfo elementById(const QString& id, StopFlag& stop);  // the stop flag ends the read
  Action clickById(const QString& id);
  Action setInnerTextById(const QString& id, const QString& text);

  std::optional<QVariant> evaluate(const QString& js, StopFlag& stop, int boundMs = kScriptBoundMs);
  std::optional<QVariant> evaluate(const QString& js, int boundMs = kScriptBoundMs);

  common::wait::Result waitForScript(const QString& js, StopFlag& stop,
                                     int boundMs = common::wait::kNoBound);
  // A wait on this page: the predicate is tested at once, whenever a load finishes or the
  // location changes, and on the poll (for what no signal announces: late content, a document
  // whose load never finishes).
  common::wait::Result waitOnPage(const std::function<bool()>& predicate, StopFlag& stop,
                                  int boundMs = common::wait::kNoBound);

 signals:
  void loadStarted();
  void loadFinished(bool ok);
  void urlChanged(const QUrl& url);
  void certificateRefused(const QUrl& url, const QString& description);
  void newWindowOpened(Browser* target);

 private:
  SilentPage* ensurePage();          // the page, made at the first call
  SilentPage* makePage();            // a page reporting to this facade
  void adoptPage(SilentPage* page);  // binds the facade to a (new) page
  SilentPage* pageForNewWindow();    // asked by the opener's new-window handler
  Action act(const Snapshot& snap, int index, const QString& body);
  Action actById(const QString& id, const QString& body);
  static Action parseAction(const std::optional<QVariant>& v);
  // The script expressions behind pageShown() and html(), for the facade's calls that ask them
  // together with other questions in one round trip.
  static QString pageShownJs();
  static QString htmlJs();

  QPointer<QWebEngineView> view_;
  QPointer<SilentPage> page_;
  PageOptions options_;
  QPointer<Browser> newWindowTarget_;
  quint64 generation_ = 0;
  quint64 docStamp_ = 0;
  int loadsFinished_ = 0;
  int newWindows_ = 0;
  bool lastLoadOk_ = false;
  int lastHttpError_ = 0;
  bool loading_ = false;
  bool pageMade_ = false;
  int waiting_ = 0;  // this facade's waits on the page now running (nested)
  QTimer discardTimer_;
  void discardIfIdle();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void noteDialog(const QString& kind, const QString& text);
  QStringList dialogs_;
  QStringList certErrors_;
  QList<QMetaObject::Connection> connections_;
};

}  // namespace browser
