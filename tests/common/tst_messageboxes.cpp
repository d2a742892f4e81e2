#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "common/widgets/Dialogs.h"

// The real boxes behind the dialog hooks: what they carry (database errors, page alerts,
// keywords) is shown as the text it is, never read as markup.
class TstMessageBoxes : public QObject {
  Q_OBJECT

 private slots:
  void textShownAsIs_data() {
    QTest::addColumn<bool>("question");
    QTest::newRow("message") << false;
    QTest::newRow("Yes/No question") << true;
  }
  void textShownAsIs() {
    QFETCH(bool, question);
    const QString text = QStringLiteral("数据库出错：<img src=x><b>粗体</b>");
    QString shown;
    Qt::TextFormat format = Qt::RichText;
    bool seen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen = true;
      auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      shown = label ? label->text() : QString();
      format = label ? label->textFormat() : Qt::RichText;
      box->done(QMessageBox::No);
    });
    poll.start(20);
    if (question)
      dialogs::askYesNo(text);
    else
      dialogs::showMessage(text);
    poll.stop();
    QVERIFY(seen);
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
  }
};

QTEST_MAIN(TstMessageBoxes)
#include "tst_messageboxes.moc"
