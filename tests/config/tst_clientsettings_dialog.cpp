#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "common/ClientSettings.h"
#include "common/widgets/Dialogs.h"
#include "config/ClientSettingsDialog.h"

// The client settings dialog, pressed as a user would: what it writes into client.ini, what it
// refuses, and what the running client takes from it.
class ClientSettingsDialogTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path_;
  const QByteArray before_ =
      "; written by hand\n[client]\nbaidu_url=http://www.baidu.localhost:18080\n"
      "schedule_time=08:00\n# the rest is mine\n[notes]\nretry_minutes=1\n";

  QByteArray fileBytes() const {
    QFile f(path_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
  }

 private slots:
  void init() {
    path_ = dir_.filePath(QStringLiteral("client.ini"));
    QFile f(path_);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(before_);
    f.close();
    ClientSettings::setCurrent(ClientSettings::load(path_));
  }

  // A schedule time that is not a time is refused with a message; the file stays as it was and
  // the dialog stays open.
  void refusesWhatIsNoTime_data() {
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("paceMin");
    QTest::addColumn<QString>("message");
    const QString noTime = QStringLiteral("定时更新时间无效，请按“时:分”输入，例如 09:00");
    QTest::newRow("letters") << "九点" << 0 << noTime;
    QTest::newRow("25:00") << "25:00" << 0 << noTime;
    QTest::newRow("no minutes") << "9" << 0 << noTime;
    QTest::newRow("empty") << "" << 0 << noTime;
    QTest::newRow("minimum pause above maximum")
        << "09:30" << 500 << QStringLiteral("引擎请求间隔的最短时间不能大于最长时间");
  }
  void refusesWhatIsNoTime() {
    QFETCH(QString, time);
    QFETCH(int, paceMin);
    QFETCH(QString, message);
    ClientSettingsDialog dialog(path_);
    dialog.findChild<QLineEdit*>(QStringLiteral("scheduleTime"))->setText(time);
    dialog.findChild<QSpinBox*>(QStringLiteral("paceMinMs"))->setValue(paceMin);
    dialog.show();
    common::dialogs::DialogCapture capture;
    dialog.findChild<QPushButton*>(QStringLiteral("saveSettings"))->click();
    QCOMPARE(capture.messages, QStringList{message});
    QVERIFY(dialog.isVisible());
    QCOMPARE(fileBytes(), before_);
    QCOMPARE(ClientSettings::current().scheduleTime(), QTime(8, 0));
  }

  // 保存 writes the changed keys (the colleague subsystems' keys too), keeps every other line,
  // and the running client reads the new values at once.
  void savesChangedKeys() {
    ClientSettingsDialog dialog(path_);
    dialog.findChild<QCheckBox*>(QStringLiteral("scheduleEnabled"))->setChecked(true);
    dialog.findChild<QLineEdit*>(QStringLiteral("scheduleTime"))->setText(QStringLiteral("7:45"));
    dialog.findChild<QSpinBox*>(QStringLiteral("retryPerDay"))->setValue(2);
    dialog.findChild<QSpinBox*>(QStringLiteral("paceMaxMs"))->setValue(1500);
    dialog.findChild<QSpinBox*>(QStringLiteral("competitorPages"))->setValue(3);
    dialog.show();
    common::dialogs::DialogCapture capture;
    dialog.findChild<QPushButton*>(QStringLiteral("saveSettings"))->click();
    QVERIFY2(capture.messages.isEmpty(), qPrintable(capture.messages.join(u'|')));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(fileBytes(),
             QByteArray("; written by hand\n[client]\nbaidu_url=http://www.baidu.localhost:18080\n"
                        "schedule_time=07:45\nschedule_enabled=1\nretry_per_day=2\n"
                        "pace_max_ms=1500\ncompetitor_pages=3\n# the rest is mine\n[notes]\n"
                        "retry_minutes=1\n"));
    const ClientSettings& now = ClientSettings::current();
    QVERIFY(now.scheduleEnabled());
    QCOMPARE(now.scheduleTime(), QTime(7, 45));
    QCOMPARE(now.retryPerDay(), 2);
    QCOMPARE(now.paceMaxMs(), 1500);
    QCOMPARE(now.value(QStringLiteral("competitor_pages")), QStringLiteral("3"));
    QCOMPARE(ClientSettings::load(path_).scheduleTime(), QTime(7, 45));
  }

  // A save that fails (the file is a folder here) keeps the old settings and tells the user.
  void failedSaveSaysSo() {
    const QString folder = dir_.filePath(QStringLiteral("asfolder"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/client.ini")));
    ClientSettingsDialog dialog(folder + QStringLiteral("/client.ini"));
    dialog.findChild<QSpinBox*>(QStringLiteral("retryMinutes"))->setValue(5);
    dialog.show();
    common::dialogs::DialogCapture capture;
    dialog.findChild<QPushButton*>(QStringLiteral("saveSettings"))->click();
    QCOMPARE(capture.messages.size(), 1);
    QVERIFY2(capture.messages[0].startsWith(QStringLiteral("客户端设置未能保存")),
             qPrintable(capture.messages[0]));
    QVERIFY(dialog.isVisible());
    QCOMPARE(ClientSettings::current().retryMinutes(), 60);
  }
};

QTEST_MAIN(ClientSettingsDialogTest)
#include "tst_clientsettings_dialog.moc"
