#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "common/widgets/Dialogs.h"
#include "common/widgets/QtTranslations.h"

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
      common::dialogs::askYesNo(text);
    else
      common::dialogs::showMessage(text);
    poll.stop();
    QVERIFY(seen);
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
  }

  // With Qt's own translations the standard boxes speak Chinese: their buttons, and the file
  // dialog's question before a file is replaced. (Last: the translations stay installed.)
  void standardTextsInChinese() {
    QCOMPARE(common::translations::installQtChinese(*qApp), QStringList());
    QMessageBox box(QMessageBox::Information, QStringLiteral("标题"), QStringLiteral("内容"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    QDialogButtonBox yesNo(QDialogButtonBox::Yes | QDialogButtonBox::No);
    QVERIFY2(yesNo.button(QDialogButtonBox::Yes)->text().startsWith(QStringLiteral("是")),
             qPrintable(yesNo.button(QDialogButtonBox::Yes)->text()));
    QVERIFY2(yesNo.button(QDialogButtonBox::No)->text().startsWith(QStringLiteral("否")),
             qPrintable(yesNo.button(QDialogButtonBox::No)->text()));
    const QString replace = QCoreApplication::translate(
        "QFileDialog", "%1 already exists.\nDo you want to replace it?");
    QVERIFY2(replace.contains(QStringLiteral("替换")), qPrintable(replace));
  }
};

QTEST_MAIN(TstMessageBoxes)
#include "tst_messageboxes.moc"
