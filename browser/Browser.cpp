#include "browser/Browser.h"

#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>

#include "browser/SnapshotTransfer.h"
#include "common/widgets/ViewOnFirstLoad.h"

namespace browser {

namespace {

constexpr quint32 kWorld = QWebEngineScript::ApplicationWorld;

// Counts one of the facade's waits on its page while it runs.
class Waiting {
 public:
  explicit Waiting(int& count) : count_(count) { ++count_; }
  ~Waiting() { --count_; }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  int& count_;
};

// A JavaScript string literal for any text (JSON string syntax is valid JavaScript; U+2028/2029
// are escaped as well so that older parsers never see a line end inside the literal).
QString js(const QString& text) {
  QString out = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
  out = out.mid(1, out.size() - 2);
  out.replace(QChar(0x2028), QStringLiteral("\\u2028"));
  out.replace(QChar(0x2029), QStringLiteral("\\u2029"));
  return out;
}

// A JavaScript array literal of strings (see js()).
QString jsArray(const QStringList& texts) {
  QString out = QString::fromUtf8(
      QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
  out.replace(QChar(0x2028), QStringLiteral("\\u2028"));
  out.replace(QChar(0x2029), QStringLiteral("\\u2029"));
  return out;
}

// Runs BODY on element e of the latest snapshot; `a` is the argument text.
const char kActJs[] = R"JS((function (g, i, a) {
  var s = window.__seoSnap;
  if (!s || s.g !== g) return 'stale';
  var e = s.els[i];
  if (!e) return 'failed';
  if (!e.isConnected) return 'gone';
  %4
  return 'ok';
})(%1, %2, %3))JS";

const char kByIdJs[] = R"JS((function (id, a) {
  var e = document.getElementById(id);
  if (!e) return 'gone';
  %3
  return 'ok';
})(%1, %2))JS";

const char kClickBody[] = "e.click();";
const char kSetValueBody[] = "e.value = a;";
const char kSetInnerTextBody[] = "e.innerText = a;";
const char kMouseDownBody[] =
    "e.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, cancelable: true, view: window, "
    "button: 0}));";

}  // namespace

const char* toString(Action a) {
  switch (a) {
    case Action::Ok:
      return "Ok";
    case Action::Stale:
      return "Stale";
    case Action::Gone:
      return "Gone";
    case Action::Failed:
      return "Failed";
  }
  return "?";
}

// No page yet: the first page of the program starts the whole browser (its context and helper
// processes), so it is made at the first use.
Browser::Browser(QWebEngineView* view, QObject* parent) : QObject(parent), view_(view) {}

Browser::Browser(QObject* parent) : Browser(static_cast<QWebEngineView*>(nullptr), parent) {}

Browser::~Browser() {
  for (const auto& c : connections_) disconnect(c);
}

SilentPage* Browser::ensurePage() {
  // Work never wakes a discarded page (that would load its old address first): a fresh one.
  if (isDiscarded()) releasePage();
  // Made once: a page that went with its view is not replaced, as before.
  if (!page_ && !pageMade_) adoptPage(makePage());
  return page_;
}

bool Browser::isDiscarded() const {
  return page_ && page_->lifecycleState() == QWebEnginePage::LifecycleState::Discarded;
}

void Browser::setDiscardWhenHidden(int afterMs) {
  discardTimer_.stop();
  discardTimer_.setSingleShot(true);
  discardTimer_.setInterval(afterMs);
  if (!view_) return;
  view_->removeEventFilter(this);
  if (afterMs <= 0) return;
  view_->installEventFilter(this);
  connect(&discardTimer_, &QTimer::timeout, this, &Browser::discardIfIdle, Qt::UniqueConnection);
}

void Browser::discardIfIdle() {
  if (!page_ || !view_ || view_->isVisible() || waiting_ > 0 || loading_) return;
  if (page_->lifecycleState() != QWebEnginePage::LifecycleState::Discarded)
    page_->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
}

bool Browser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_.data()) {
    if (event->type() == QEvent::Hide) {
      discardTimer_.start();
    } else if (event->type() == QEvent::Show) {
      discardTimer_.stop();
      if (isDiscarded()) page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    }
  }
  return QObject::eventFilter(watched, event);
}

SilentPage* Browser::makePage() {
  auto* page = new SilentPage(view_ ? static_cast<QObject*>(view_.data()) : this);
  connect(page, &SilentPage::dialogSeen, this, &Browser::noteDialog);
  connect(page, &SilentPage::certificateRejected, this,
          [this](const QUrl& url, const QString& description) {
            certErrors_ << url.toString() + QStringLiteral(" | ") + description;
            emit certificateRefused(url, description);
          });
  page->setNewWindowHandler([self = QPointer<Browser>(this)]() -> QWebEnginePage* {
    if (!self) return nullptr;
    ++self->newWindows_;
    Browser* target = self->newWindowTarget_;
    if (!target) return nullptr;
    SilentPage* opened = target->pageForNewWindow();
    emit self->newWindowOpened(target);
    return opened;
  });
  return page;
}

void Browser::adoptPage(SilentPage* page) {
  pageMade_ = true;
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  SilentPage* old = page_;
  page_ = page;
  page_->applyOptions(options_);
  loading_ = false;
  connections_ << connect(page, &QWebEnginePage::loadStarted, this, [this] {
    loading_ = true;
    lastHttpError_ = 0;
    emit loadStarted();
  });
  connections_ << connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    loading_ = false;
    lastLoadOk_ = ok;
    ++loadsFinished_;
    emit loadFinished(ok);
  });
  connections_ << connect(
      page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
          lastHttpError_ = 0;
        else if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
          lastHttpError_ = info.errorCode();
      });
  connections_ << connect(page, &QWebEnginePage::urlChanged, this, &Browser::urlChanged);
  if (view_) view_->setPage(page);
  if (old && old != page) {
    old->disconnect(this);
    old->deleteLater();
  }
}

bool Browser::releasePage() {
  if (waiting_ > 0) return false;
  pageMade_ = false;  // the next use makes a page again, for the view if there is one
  if (!page_) return true;
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  SilentPage* old = page_;
  old->disconnect(this);
  page_ = nullptr;
  loading_ = false;
  ++generation_;  // a snapshot of the old page acts on nothing
  // Shown without a page, the view would make a default one (and a renderer) of its own.
  if (view_) showPanelUntilNextLoad(view_.data());
  old->deleteLater();
  return true;
}

SilentPage* Browser::pageForNewWindow() {
  options_.silent = true;  // the exchange view runs silent
  SilentPage* page = makePage();
  adoptPage(page);
  return page;
}

// --- modes ---------------------------------------------------------------------------------

void Browser::setSilent(bool on) {
  options_.silent = on;
  if (page_) page_->applyOptions(options_);
}
bool Browser::isSilent() const {
  return options_.silent;
}
void Browser::noteDialog(const QString& kind, const QString& text) {
  if (dialogs_.size() >= kMaxDialogs) dialogs_.removeFirst();
  dialogs_ << kind + text.left(kMaxDialogText);
}

QStringList Browser::suppressedDialogs() const {
  return dialogs_;
}

void Browser::setAcceptBadCertificates(bool accept) {
  options_.acceptBadCertificates = accept;
  if (page_) page_->applyOptions(options_);
}
QStringList Browser::certificateErrors() const {
  return certErrors_;
}

void Browser::setScriptsEnabled(bool on) {
  options_.scriptsEnabled = on;
  if (page_) page_->applyOptions(options_);
}
void Browser::setRemoteLoadsEnabled(bool on) {
  options_.remoteLoads = on;
  if (page_) page_->applyOptions(options_);
}

void Browser::setMobile(bool on) {
  options_.mobile = on;
  if (page_) page_->applyOptions(options_);
  if (!view_) return;
  // The page lays out at its view's width: held to a phone's, media queries and innerWidth are a
  // phone's. Resized now, so the renderer has the width before the next document asks for it.
  view_->setMaximumWidth(on ? kPhoneWidth : QWIDGETSIZE_MAX);
  if (on && view_->width() > kPhoneWidth) view_->resize(kPhoneWidth, view_->height());
  QLayout* around = view_->parentWidget() ? view_->parentWidget()->layout() : nullptr;
  if (!on && around) {  // widened again by the layout it stands in
    around->invalidate();
    around->activate();
  }
}

void Browser::setNewWindowTarget(Browser* target) {
  newWindowTarget_ = target;
}

// --- async ---------------------------------------------------------------------------------

bool Browser::navigate(const QString& url) {
  const QString trimmed = url.trimmed();
  if (trimmed.isEmpty()) return false;
  return navigate(QUrl(trimmed, QUrl::TolerantMode));
}

bool Browser::navigate(const QUrl& url) {
  if (!url.isValid() || url.isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  const bool web = (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
  const bool blank = scheme == u"about" && url.path() == u"blank";
  if (!web && !blank) return false;
  if (web && !options_.remoteLoads) return false;
  if (!ensurePage()) return false;
  page_->load(url);
  return true;
}

void Browser::stopLoading() {
  if (page_) page_->triggerAction(QWebEnginePage::Stop);
}

// --- sync ----------------------------------------------------------------------------------

std::optional<QVariant> Browser::evaluate(const QString& script, StopFlag& stop, int boundMs) {
  if (!ensurePage()) return std::nullopt;
  struct State {
    bool done = false;
    QVariant value;
    common::wait::Loop* loop = nullptr;
  };
  auto state = std::make_shared<State>();
  common::wait::Loop loop;
  state->loop = &loop;
  QPointer<SilentPage> page = page_;
  page->runJavaScript(script, kWorld, [state](const QVariant& v) {
    state->done = true;
    state->value = v;
    if (state->loop) state->loop->finish();
  });
  {
    const Waiting waiting(waiting_);
    loop.run(&stop, boundMs, [&page] { return page.isNull(); });
  }
  state->loop = nullptr;
  if (!state->done || !state->value.isValid()) return std::nullopt;
  return state->value;
}

std::optional<QVariant> Browser::evaluate(const QString& script, int boundMs) {
  StopFlag never;
  return evaluate(script, never, boundMs);
}

QUrl Browser::location() const {
  return page_ ? page_->url() : QUrl();
}

QString Browser::htmlJs() {
  return QStringLiteral(
      "(function () { var d = document.documentElement; if (!d) return '';"
      " var h = document.head, b = document.body;"
      " if ((!h || h.innerHTML === '') && (!b || b.innerHTML === '') && d.children.length <= 2)"
      " return ''; return d.outerHTML; })()");
}

QString Browser::html() {
  const auto v = evaluate(htmlJs());
  return v ? v->toString() : QString();
}

namespace {
// True on Chromium's own error page (refused, unreachable) or a document without a body. The error
// page's location may still read as the failed address, so its own frame element tells it too.
constexpr auto kNothingShownJs =
    "(location.protocol === 'chrome-error:' || !document.body ||"
    " !!document.getElementById('main-frame-error'))";
}  // namespace

QString Browser::pageShownJs() {
  return QStringLiteral("!%1").arg(QLatin1String(kNothingShownJs));
}

bool Browser::pageShown() {
  const auto v = evaluate(pageShownJs());
  return v && v->toBool();
}

std::optional<LinkLookup> Browser::findLinkByText(const QString& text,
                                                  const QString& orHtmlContains, StopFlag& stop,
                                                  int boundMs) {
  const QString probeJs =
      QStringLiteral(
          "(function (text, needle) { var l = document.getElementsByTagName('a');"
          " for (var i = 0; i < l.length; i++) {"
          " var e = l[i]; if (e.tagName === 'A' && e.innerText === text)"
          " return ['link', typeof e.href === 'string' ? e.href : '']; }"
          " return ['none', String(%1).indexOf(needle) >= 0]; })(%2, %3)")
          .arg(htmlJs(), js(text), js(orHtmlContains));
  const auto v = evaluate(probeJs, stop, boundMs);
  if (!v) return std::nullopt;
  const QVariantList reply = v->toList();
  LinkLookup lookup;
  const QString state = reply.value(0).toString();
  if (state == QLatin1String("link")) {
    lookup.found = true;
    lookup.href = reply.value(1).toString();
  } else if (state == QLatin1String("none")) {
    lookup.htmlContains = reply.value(1).toBool();
  } else {
    return std::nullopt;
  }
  return lookup;
}

QString Browser::bodyText() {
  const auto v = evaluate(
      QStringLiteral("%1 ? '' : document.body.innerText").arg(QLatin1String(kNothingShownJs)));
  return v ? v->toString() : QString();
}

QString Browser::title() {
  const auto v = evaluate(QStringLiteral("document.title"));
  return v ? v->toString() : QString();
}

namespace {
// Marks the current document so that a wait can tell a new document from the old one.
QString stampJs(quint64 stamp) {
  return QStringLiteral("window.__seoDoc = %1; true").arg(stamp);
}
// '' while the old document (stamp) is shown, else 'error' for an error page or readyState.
QString newDocJs(quint64 stamp) {
  return QStringLiteral(
             "window.__seoDoc === %1 ? '' : (String(location.href).indexOf('chrome-error:') === 0 ?"
             " 'error' : document.readyState)")
      .arg(stamp);
}
}  // namespace

bool Browser::navigateAndWait(const QString& url, StopFlag& stop, int boundMs) {
  if (stop.isSet() || !ensurePage()) return false;
  QElapsedTimer clock;
  clock.start();
  const quint64 stamp = ++docStamp_;
  evaluate(stampJs(stamp), stop, qMin(boundMs < 0 ? kScriptBoundMs : boundMs, kScriptBoundMs));
  const int startFinished = loadsFinished_;
  if (!navigate(url)) return false;
  auto remaining = [&] {
    return boundMs < 0 ? -1 : int(qMax<qint64>(0, boundMs - clock.elapsed()));
  };
  // loadFinished answers at once; a probe asks whether a new document is parsed (whose load may
  // never finish) whenever the location changes and on the poll. The probe does not block the
  // wait: a load that finishes while a probe is under way ends the wait at once, its late answer
  // goes nowhere, and only an answer that ends the wait wakes it.
  struct Probe {
    bool underWay = false;
    QString state;
    common::wait::Loop* loop = nullptr;
  };
  auto probe = std::make_shared<Probe>();
  common::wait::Loop loop;
  probe->loop = &loop;
  loop.wakeOn(this, &Browser::loadFinished);
  loop.wakeOn(this, &Browser::urlChanged);
  bool result = false;
  const Waiting waiting(waiting_);
  const common::wait::Result r = loop.run(&stop, remaining(), [&] {
    if (loadsFinished_ > startFinished) {
      result = lastLoadOk_;
      return true;
    }
    if (probe->state == u"error") return true;
    if (probe->state == u"interactive" || probe->state == u"complete") {
      result = true;
      return true;
    }
    if (!probe->underWay && page_) {
      probe->underWay = true;
      probe->state.clear();
      page_->runJavaScript(newDocJs(stamp), kWorld, [probe](const QVariant& v) {
        probe->underWay = false;
        probe->state = v.toString();
        if (probe->loop && !probe->state.isEmpty() && probe->state != u"loading")
          probe->loop->wake();
      });
    }
    return false;
  });
  probe->loop = nullptr;
  return r == common::wait::Result::Done && result;
}

bool Browser::navigateAndWait(const QString& url, int boundMs) {
  StopFlag never;
  return navigateAndWait(url, never, boundMs);
}

PageAnswer Browser::navigateAndWaitFor(const QString& url, const PageTest& test, StopFlag& stop,
                                       int boundMs) {
  PageAnswer answer;
  if (!ensurePage()) return answer;
  // The document shown now is marked, so that the wait ends only on a new one: this holds when
  // the same address is asked twice in a row, and a late signal of the previous load cannot end
  // it early.
  const quint64 stamp = ++docStamp_;
  evaluate(stampJs(stamp), stop);
  // ['old'] while the marked document is shown; else [state, shown, ...] with state 'passed' once
  // the new body shows one of the texts: for a shown page that passed [html is empty, then one
  // flag per needle]; before that 'other' with [loading of the document complete].
  const QString probeJs =
      QStringLiteral(
          "(function (texts, needles) { if (window.__seoDoc === %1) return ['old'];"
          " var shown = %2, done = document.readyState === 'complete';"
          " if (!document.body) return ['other', shown, done];"
          " var t = String(document.body.innerText).toLowerCase();"
          " var seen = texts.length === 0;"
          " for (var k = 0; k < texts.length && !seen; k++) seen = t.indexOf(texts[k]) >= 0;"
          " if (!seen) return ['other', shown, done];"
          " if (!shown) return ['passed', false];"
          " var h = %3; var out = ['passed', true, h === ''];"
          " for (var i = 0; i < needles.length; i++) out.push(h.indexOf(needles[i]) >= 0);"
          " return out; })(%4, %5)")
          .arg(stamp)
          .arg(pageShownJs(), htmlJs(), jsArray(test.bodyTexts), jsArray(test.needles));
  if (!navigate(url)) return answer;
  answer.navigated = true;
  answer.waited = waitOnPage(
      [&] {
        const auto v = evaluate(probeJs, stop);
        if (!v) return false;
        const QVariantList reply = v->toList();
        const QString state = reply.value(0).toString();
        if (state == QLatin1String("passed")) {
          answer.passed = true;
          answer.shown = reply.value(1).toBool();
          answer.htmlEmpty = reply.value(2).toBool();
          answer.found.clear();
          for (qsizetype i = 3; i < reply.size(); ++i) answer.found << reply.at(i).toBool();
          return true;
        }
        if (state != QLatin1String("other")) return false;  // the old document, or no reply
        // Chromium's error page names the host, so it may pass a body test too; the shown test
        // decides. While the new document is still being parsed it may lack a body: only a
        // finished load without a shown page ends the wait. The document's own state says so:
        // the loading flag may still read false when the previous load's end arrives after this
        // load began.
        return !isLoading() && reply.value(2).toBool() && !reply.value(1).toBool();
      },
      stop, boundMs);
  return answer;
}

Browser::ProbeAnswer Browser::navigateAndProbe(const QString& url, const QString& probeJs,
                                               const std::function<bool(const QVariant&)>& done,
                                               StopFlag& stop, int boundMs) {
  ProbeAnswer answer;
  if (!ensurePage()) return answer;
  // As navigateAndWaitFor: the wait ends only on a new document.
  const quint64 stamp = ++docStamp_;
  evaluate(stampJs(stamp), stop);
  const QString script =
      QStringLiteral("(window.__seoDoc === %1 ? null : (%2))").arg(stamp).arg(probeJs);
  if (!navigate(url)) return answer;
  answer.navigated = true;
  answer.waited = waitOnPage(
      [&] {
        const auto v = evaluate(script, stop);
        return v && !v->isNull() && v->isValid() && done(*v);
      },
      stop, boundMs);
  return answer;
}

bool Browser::setHtml(const QString& text, StopFlag& stop, int boundMs, const QUrl& baseUrl) {
  if (stop.isSet() || !ensurePage()) return false;
  QElapsedTimer clock;
  clock.start();
  auto remaining = [&] {
    return boundMs < 0 ? -1 : int(qMax<qint64>(0, boundMs - clock.elapsed()));
  };
  const quint64 stamp = ++docStamp_;
  evaluate(stampJs(stamp), stop, qMin(boundMs < 0 ? kScriptBoundMs : boundMs, kScriptBoundMs));
  // setHtml travels as a data: URL limited to 2 MB once percent-encoded; larger texts are written
  // into a blank document instead.
  const bool large = text.size() > 500000 && text.toUtf8().toPercentEncoding().size() > 1900000;
  page_->setHtml(large ? QString() : text, baseUrl);
  common::wait::Result r = waitOnPage(
      [&] {
        const auto v = evaluate(newDocJs(stamp), stop, kScriptBoundMs);
        return v && (v->toString() == u"complete" || v->toString() == u"interactive");
      },
      stop, remaining());
  if (r != common::wait::Result::Done) return false;
  if (large) {
    const auto v = evaluate(
        QStringLiteral("document.open(); document.write(%1); document.close(); true").arg(js(text)),
        stop, remaining() < 0 ? kScriptBoundMs * 3 : remaining());
    if (!v) return false;
  }
  if (text.isEmpty()) {
    r = waitOnPage([&] { return html().isEmpty(); }, stop, remaining());
    return r == common::wait::Result::Done;
  }
  return true;
}

bool Browser::setHtml(const QString& text, int boundMs, const QUrl& baseUrl) {
  StopFlag never;
  return setHtml(text, never, boundMs, baseUrl);
}

std::optional<Snapshot> Browser::snapshot(StopFlag& stop, int boundMs, unsigned fields) {
  const quint64 generation = ++generation_;
  QElapsedTimer clock;
  clock.start();
  const auto v = evaluate(snapshotScript(generation, fields), stop, boundMs);
  if (!v) return std::nullopt;
  if (auto snap = readSnapshot(*v, generation, fields)) return snap;
  if (!isSeparatedAnswer(*v)) return std::nullopt;
  // A field held the separator or a character the separated form may have changed: the same
  // snapshot once more, as JSON, within what is left of the bound.
  const int left = boundMs < 0 ? boundMs : int(qMax<qint64>(0, boundMs - clock.elapsed()));
  const auto again = evaluate(snapshotScript(generation, fields, SnapshotForm::Json), stop, left);
  if (!again) return std::nullopt;
  return readSnapshot(*again, generation, fields);
}

std::optional<Snapshot> Browser::snapshot(unsigned fields) {
  StopFlag never;
  return snapshot(never, kScriptBoundMs, fields);
}

Action Browser::parseAction(const std::optional<QVariant>& v) {
  if (!v) return Action::Failed;
  const QString s = v->toString();
  if (s == u"ok") return Action::Ok;
  if (s == u"stale") return Action::Stale;
  if (s == u"gone") return Action::Gone;
  return Action::Failed;
}

Action Browser::act(const Snapshot& snap, int index, const QString& body) {
  if (index < 0 || index >= snap.size()) return Action::Failed;
  if (snap.generation != generation_) return Action::Stale;
  return parseAction(evaluate(QString::fromLatin1(kActJs)
                                  .arg(snap.generation)
                                  .arg(index)
                                  .arg(QStringLiteral("null"), body)));
}

Action Browser::click(const Snapshot& snap, int index) {
  return act(snap, index, QString::fromLatin1(kClickBody));
}

Action Browser::setValue(const Snapshot& snap, int index, const QString& value) {
  return act(snap, index,
             QStringLiteral("a = %1; ").arg(js(value)) + QString::fromLatin1(kSetValueBody));
}

Action Browser::actById(const QString& id, const QString& body) {
  return parseAction(
      evaluate(QString::fromLatin1(kByIdJs).arg(js(id), QStringLiteral("null"), body)));
}

std::optional<FormFill> Browser::fillAndSubmit(const QString& inputName, const QString& value,
                                               const QString& formId, StopFlag& stop) {
  const auto v = evaluate(
      QStringLiteral(
          "(function (name, value, formId) { var l = document.getElementsByTagName('input');"
          " for (var i = 0; i < l.length; i++) { var e = l[i];"
          " var n = typeof e.name === 'string' ? e.name : (e.getAttribute('name') || '');"
          " if (e.tagName !== 'INPUT' || n !== name) continue;"
          " var previous = typeof e.value === 'string' ? e.value : ''; e.value = value;"
          " var f = document.getElementById(formId);"
          " if (f instanceof HTMLFormElement) HTMLFormElement.prototype.submit.call(f);"
          " return ['filled', previous]; } return ['none', !%4]; })(%1, %2, %3)")
          .arg(js(inputName), js(value), js(formId), QLatin1String(kNothingShownJs)),
      stop);
  if (!v) return std::nullopt;
  const QVariantList reply = v->toList();
  const QString state = reply.value(0).toString();
  if (state != QLatin1String("filled") && state != QLatin1String("none")) return std::nullopt;
  FormFill fill;
  fill.filled = state == QLatin1String("filled");
  if (fill.filled)
    fill.previous = reply.value(1).toString();
  else
    fill.shown = reply.value(1).toBool();
  return fill;
}

Action Browser::clickLink(int allIndex, const QString& href, bool mouseDownFirst, StopFlag& stop) {
  // The href is compared before the mousedown, whose handler may rewrite it (Baidu's does).
  // document.all reads as false in a test (the old browsers' rule), so it is indexed directly.
  return parseAction(evaluate(
      QStringLiteral("(function (i, href, down) { var e = document.all[i];"
                     " if (!e || e.tagName !== 'A' || String(e.href) !== href) return 'gone';"
                     " if (down) { %4 } e.click(); return 'ok'; })(%1, %2, %3)")
          .arg(QString::number(allIndex), js(href),
               mouseDownFirst ? QStringLiteral("true") : QStringLiteral("false"),
               QString::fromLatin1(kMouseDownBody)),
      stop));
}

Action Browser::clickById(const QString& id) {
  return actById(id, QString::fromLatin1(kClickBody));
}

Action Browser::setInnerTextById(const QString& id, const QString& text) {
  return actById(id,
                 QStringLiteral("a = %1; ").arg(js(text)) + QString::fromLatin1(kSetInnerTextBody));
}

ElementInfo Browser::elementById(const QString& id) {
  StopFlag never;
  return elementById(id, never);
}

ElementInfo Browser::elementById(const QString& id, StopFlag& stop) {
  ElementInfo info;
  const auto v = evaluate(
      QStringLiteral("(function (id) { var e = document.getElementById(id); if (!e) return '';"
                     " var s = function (v) { return typeof v === 'string' ? v : ''; };"
                     " return JSON.stringify([e.tagName, e.style ? e.style.visibility : '',"
                     " getComputedStyle(e).visibility,"
                     " typeof e.innerText === 'string' ? e.innerText : (e.textContent || ''),"
                     " s(e.innerHTML), s(e.value)]); })(%1)")
          .arg(js(id)),
      stop);
  if (!v) return info;
  const QJsonArray row = QJsonDocument::fromJson(v->toString().toUtf8()).array();
  if (row.isEmpty()) return info;
  info.exists = true;
  info.tagName = row.at(0).toString();
  info.styleVisibility = row.at(1).toString();
  info.computedVisibility = row.at(2).toString();
  info.innerText = row.at(3).toString();
  info.innerHTML = row.at(4).toString();
  info.value = row.at(5).toString();
  return info;
}

common::wait::Result Browser::waitOnPage(const std::function<bool()>& predicate, StopFlag& stop,
                                         int boundMs) {
  common::wait::Loop loop;
  loop.wakeOn(this, &Browser::loadFinished);
  loop.wakeOn(this, &Browser::urlChanged);
  const Waiting waiting(waiting_);
  return loop.run(&stop, boundMs, predicate);
}

common::wait::Result Browser::waitForScript(const QString& script, StopFlag& stop, int boundMs) {
  return waitOnPage(
      [&] {
        const auto v = evaluate(QStringLiteral("!!(%1)").arg(script), stop, kScriptBoundMs);
        return v && v->toBool();
      },
      stop, boundMs);
}

}  // namespace browser
