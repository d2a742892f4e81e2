#include "app/HeadlessRun.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include "app/ClientApp.h"
#include "common/widgets/Dialogs.h"
#include "history/HistoryStore.h"
#include "history/RankScheduler.h"
#include "mainwindow/KeywordPage.h"
#include "startup/fload.h"

struct HeadlessRun::Hooks {
  common::dialogs::Hooks hooks;
};

namespace {
void print(FILE* stream, const QString& text) {
  std::fputs(text.toUtf8().constData(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}
}  // namespace

bool HeadlessRun::requested(const QStringList& arguments) {
  return arguments.contains(QStringLiteral("--update-ranks"));
}

HeadlessRun::HeadlessRun(ClientApp& client, QObject* parent) : QObject(parent), client_(client) {
  // No box may wait for a person: every message goes to standard error, every question is "no".
  common::dialogs::Hooks hooks;
  hooks.message = [this](const QString& text) {
    boxes_ << text;
    lines_ << text;
    print(stderr, text);
  };
  hooks.ask = [this](const QString&, const QString& text) {
    lines_ << text;
    print(stderr, text + QStringLiteral(" → 否"));
    return false;
  };
  hooks.openFileName = [](const QString&, const QString&) { return QString(); };
  hooks.saveFileName = [](const QString&, const QString&, const QString&) { return QString(); };
  hooks.openUrl = [](const QUrl&) {};
  hooks.setClipboard = [](const QString&) {};
  previous_ = new Hooks{common::dialogs::installHooks(hooks)};
}

HeadlessRun::~HeadlessRun() {
  common::dialogs::installHooks(previous_->hooks);
  delete previous_;
}

void HeadlessRun::finish(int code, const QString& text) {
  if (finished_) return;
  finished_ = true;
  lines_ << text;
  print(code == Done ? stdout : stderr, text);
  client_.endProgram(code);
}

void HeadlessRun::start() {
  // A client open on this folder holds its rank history: the two would write the same ranks.
  {
    history::HistoryStore probe(history::HistoryStore::defaultFileName());
    if (!probe.open() && probe.state() == history::HistoryStore::State::Locked) {
      finish(ClientOpen, QStringLiteral("客户端正在此工作文件夹中运行，本次不进行排名更新"));
      return;
    }
  }
  client_.rankScheduler().setSchedule(false, {});  // this run is the update
  fload& login = client_.loginWindow();
  login.load();
  if (login.lname->text().trimmed().isEmpty() || login.lpass->text().isEmpty()) {
    finish(NoAccount, QStringLiteral("没有记住密码的帐号：请先在客户端中登录并勾选“记住密码”"));
    return;
  }
  connect(&login, &fload::signedIn, this, [this] {
    signedIn_ = true;
    // After the main window's own sign-in work, from the event loop.
    QTimer::singleShot(0, this, &HeadlessRun::runUpdate);
  });
  login.tryLogin();
  if (!signedIn_)
    finish(SignInFailed, QStringLiteral("登录失败：") + boxes_.join(QStringLiteral("；")));
}

void HeadlessRun::runUpdate() {
  KeywordPage& keywords = client_.keywords();
  int code = Done;
  QStringList out;
  keywords.setRunReporter([&](const RankUpdate::Summary& summary) {
    out << RankUpdate::summaryLine(summary);
    if (!summary.unchecked.isEmpty()) out << summary.unchecked;
    if (!summary.failure.isEmpty() || summary.stopped) code = UpdateFailed;
  });
  keywords.updateRanksUnattended();
  client_.stopFlag().set();
  if (out.isEmpty()) {
    code = UpdateFailed;
    out << QStringLiteral("排名更新没有运行：") + boxes_.join(QStringLiteral("；"));
  }
  finish(code, out.join(QLatin1Char('\n')));
}
