/*
 * Routes every message box, question, file dialog, URL open and clipboard write through one
 * process-wide set of function hooks. The default hooks show Qt dialogs parented to the active
 * window. installHooks swaps the whole set and returns the old one. DialogCapture uses this to
 * record calls and answer them from queues while it lives, then restores the earlier set when it
 * is destroyed.
 */
#include "common/widgets/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace common::dialogs {
namespace {

// A function-local static, built on first use; setProgramTitle changes it for later information
// boxes and for the one-argument askYesNo.
QString& titleStore() {
  static QString title = QStringLiteral("SEO优化助手");
  return title;
}

Hooks defaultHooks() {
  Hooks h;
  h.message = [](const QString& text) {
    QMessageBox box(QMessageBox::Information, titleStore(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);  // messages carry database errors and page texts
    box.exec();
  };
  h.ask = [](const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);  // questions name keywords from the database
    return box.exec() == QMessageBox::Yes;
  };
  h.openFileName = [](const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filter);
  };
  h.saveFileName = [](const QString& title, const QString& filter, const QString& initialName) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, initialName, filter);
  };
  // A failed open is reported through showMessage, so it reaches whichever message hook is
  // installed at that moment.
  h.openUrl = [](const QUrl& url) {
    // No web browser or mail program to hand it to: the user learns that nothing opened.
    if (!QDesktopServices::openUrl(url))
      showMessage(QStringLiteral("无法打开：") + url.toString() +
                  QStringLiteral("（系统中没有可用的浏览器或邮件程序）"));
  };
  h.setClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  return h;
}

// Built from the defaults on first use. Every public function reads the hooks here at call time,
// so a swap takes effect on the next call.
Hooks& current() {
  static Hooks hooks = defaultHooks();
  return hooks;
}

}  // namespace

void setProgramTitle(const QString& title) {
  titleStore() = title;
}
QString programTitle() {
  return titleStore();
}

void showMessage(const QString& text) {
  current().message(text);
}
bool askYesNo(const QString& title, const QString& text) {
  return current().ask(title, text);
}
bool askYesNo(const QString& text) {
  return askYesNo(titleStore(), text);
}
QString chooseOpenFile(const QString& title, const QString& filter) {
  return current().openFileName(title, filter);
}
QString chooseSaveFile(const QString& title, const QString& filter, const QString& initialName) {
  return current().saveFileName(title, filter, initialName);
}
void openUrl(const QUrl& url) {
  current().openUrl(url);
}
void setClipboardText(const QString& text) {
  current().setClipboard(text);
}

// Replaces all six hooks at once; the caller keeps the returned set to put back later.
Hooks installHooks(const Hooks& hooks) {
  Hooks previous = current();
  current() = hooks;
  return previous;
}

DialogCapture::DialogCapture() {
  Hooks h;
  h.message = [this](const QString& text) { messages << text; };
  h.ask = [this](const QString& title, const QString& text) {
    questions << text;
    questionTitles << title;
    // Each question consumes the front answer; once the queue is empty, every further question is
    // answered No.
    return answers.isEmpty() ? false : answers.takeFirst();
  };
  // Shared by open and save dialogs, so both draw from the one fileNames queue in call order; an
  // empty queue gives an empty name, as a cancelled dialog would.
  auto takeName = [this](const QString&, const QString&) {
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
  };
  h.openFileName = takeName;
  h.saveFileName = [this, takeName](const QString& title, const QString& filter,
                                    const QString& initialName) {
    initialNames << initialName;
    return takeName(title, filter);
  };
  h.openUrl = [this](const QUrl& url) { openedUrls << url; };
  h.setClipboard = [this](const QString& text) { clipboard = text; };
  // The installed lambdas hold this pointer, so they stay usable only while the capture lives.
  previous_ = installHooks(h);
}

// Puts back the hooks that were current when this capture was made; nested captures destroyed in
// reverse order end with the outer set restored.
DialogCapture::~DialogCapture() {
  installHooks(previous_);
}

// Messages "a" and "b" give "a", a newline, then "b", and the list is left empty for the next
// check.
QString DialogCapture::takeMessages() {
  const QString all = messages.join(QLatin1Char('\n'));
  messages.clear();
  return all;
}

}  // namespace common::dialogs
