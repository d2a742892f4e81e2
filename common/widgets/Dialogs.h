#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

// Every message box, question, file dialog, URL open and clipboard write of the client goes
// through here, so tests capture them instead of blocking on a modal dialog.
namespace common::dialogs {

struct Hooks {
  std::function<void(const QString& text)> message;
  std::function<bool(const QString& title, const QString& text)> ask;
  std::function<QString(const QString& title, const QString& filter)> openFileName;
  std::function<QString(const QString& title, const QString& filter, const QString& initialName)>
      saveFileName;
  std::function<void(const QUrl& url)> openUrl;
  std::function<void(const QString& text)> setClipboard;
};

void setProgramTitle(const QString& title);
QString programTitle();

// An information box with an OK button and the program's title.
void showMessage(const QString& text);
// A Yes/No question under the given title; true for Yes.
bool askYesNo(const QString& title, const QString& text);
// The same under the program's title.
bool askYesNo(const QString& text);
QString chooseOpenFile(const QString& title, const QString& filter);
// initialName: the file name the dialog starts with.
QString chooseSaveFile(const QString& title, const QString& filter,
                       const QString& initialName = QString());
// Opens the address in the system's web browser.
void openUrl(const QUrl& url);
void setClipboardText(const QString& text);

// Replaces the hooks (tests); returns the previous set.
Hooks installHooks(const Hooks& hooks);

// Records every dialog while it lives and answers from queues; restores the previous hooks.
class DialogCapture {
 public:
  DialogCapture();
  ~DialogCapture();
  DialogCapture(const DialogCapture&) = delete;
  DialogCapture& operator=(const DialogCapture&) = delete;

  QStringList messages;
  QStringList questions;
  QStringList questionTitles;  // the title of each question, in the same order
  QList<QUrl> openedUrls;
  QString clipboard;
  QList<bool> answers;       // taken front first; empty means "No"
  QStringList fileNames;     // taken front first for open and save dialogs; empty means cancel
  QStringList initialNames;  // the name each save dialog started with

  QString takeMessages();  // all messages joined by "\n", then cleared

 private:
  Hooks previous_;
};

}  // namespace common::dialogs
