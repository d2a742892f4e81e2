/*
 * Drives AccountPage in a shown window built from two real pages over a seeded SQLite database,
 * and checks what the user sees, what the database stores and what the dialogs say. PageBench
 * assembles that window, opens the database and loads the buyer's context. Each test makes a fresh
 * database in the temporary directory. DialogCapture collects messages and opened links, so they
 * can be compared as lists. Data-driven tests cover the details change, the agent level list, the
 * payment link, the button captions and the help panels.
 */
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include "account/AccountPage.h"
#include "account/AgentLevels.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/Markup.h"
#include "startup/AccountConfirmation.h"
#include "tests/account/AccountFixture.h"

using namespace accountfixture;

namespace {

// The account tab as the main window hosts it: two real pages in a shown window.
struct PageBench {
  QWidget window;
  // Both pages are children of window, so they are destroyed with it.
  QWidget* page1 = new QWidget(&window);
  QWidget* page5 = new QWidget(&window);
  StopFlag stop;
  // Declared after stop, because members are built in declaration order and db needs stop to exist
  // first.
  ServiceDatabase db{stop};
  AccountContext account;
  AccountPage* page = nullptr;  // owned by page1

  // The page's controls, found by object name in the two pages they are laid into.
  template <class T>
  T* child(const QString& name) const {
    // findChild searches recursively, so it reaches controls in either page.
    return window.findChild<T*>(name);
  }
  template <class T>
  T* child(const char* name) const {
    return child<T>(QString::fromLatin1(name));
  }

  explicit PageBench(const QString& ado) {
    db.open(ado);
    account = buyerContext(ado);
    // These values fill the money slots in order: slot 0 shows "100", and the sixth value is what
    // slot 5 (lmoneytxt_5) shows.
    account.money = {QStringLiteral("100"), QStringLiteral("600"), QStringLiteral(""),
                     QStringLiteral("3"),   QStringLiteral("30"),  QStringLiteral("银牌"),
                     QStringLiteral("0.9")};
    page = new AccountPage(page1, page5, db, account);
    // refresh copies the context into the controls before the window is laid out.
    page->refresh();
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(page1);
    layout->addWidget(page5);
    // The window is shown and activated so that focus checks can follow the page's focus moves.
    window.show();
    window.activateWindow();
  }
};

}  // namespace

class AccountPageTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  QString sqliteWithAccounts() {
    const QString ado = testsupport::createSqliteDatabase(dir_.path());
    // Seeds a balance of 100, a price of 20 and a keyword ending today.
    seed(ado, 100, QStringLiteral("20"), QDate::currentDate());
    return ado;
  }

 private slots:
  void refreshShowsContext() {
    PageBench b(sqliteWithAccounts());
    auto* w = &b.window;
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lmessget_1"))->text(), kBuyer);
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("lcodetxt"))->text(), kBuyer);
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lname_old"))->text(), QStringLiteral("buyer"));
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("lmail"))->text(), QStringLiteral("b@x.cn"));
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("lmoneytxt_0"))->text(),
             QStringLiteral("100"));
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("lmoneytxt_5"))->text(),
             QStringLiteral("银牌"));
    QSignalSpy relogin(b.page, &AccountPage::reloginRequested);
    // One press of PushButton2 must emit reloginRequested exactly once.
    w->findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
    QCOMPARE(relogin.count(), 1);
  }

  // Account fields holding markup are kept and shown as the text they are.
  void fieldsShowMarkupAsIs() {
    PageBench b(sqliteWithAccounts());
    // The markup must appear literally in each label, not be rendered.
    const QString markup = QStringLiteral("<img src=x><b>buyer");
    b.account.userName = markup;
    b.account.email = markup + QStringLiteral("@x.cn");
    b.account.code = markup;
    b.page->refresh();
    const QList<QPair<const char*, QString>> labels = {
        {"lname_old", markup},
        {"lmail_old", markup + QStringLiteral("@x.cn")},
        {"lmessget_1", markup}};
    for (const auto& [name, text] : labels) {
      auto* label = b.window.findChild<QLabel*>(QLatin1String(name));
      QVERIFY2(label, name);
      QCOMPARE(label->text(), text);
      // Plain-text format is what keeps the image tag from being interpreted.
      QVERIFY2(label->textFormat() == Qt::PlainText, name);
    }
  }

  void detailsChange_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("passre");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus");       // objectName, or empty
    QTest::addColumn<QString>("storedName");  // after the change
    QTest::addColumn<QString>("storedMail");
    QTest::addColumn<QString>("storedPassword");
    const QStringList done{QStringLiteral("信息已成功更新")};
    // "New Pass" normalises to "newpass", which matches the repeat, so only the stored digest
    // changes.
    QTest::newRow("only the password") << "buyer"
                                       << "b@x.cn"
                                       << "New Pass"
                                       << "newpass" << done << ""
                                       << "buyer"
                                       << "b@x.cn"
                                       << "newpass";
    // Blanks are removed and capitals lowered, so the stored name is "buyer2".
    QTest::newRow("name in capitals with blanks")
        << " Buy Er2 "
        << "b@x.cn" << kPassword << kPassword << done << ""
        << "buyer2"
        << "b@x.cn" << kPassword;
    QTest::newRow("e-mail of another account")
        << "buyer"
        << "P@x.cn" << kPassword << kPassword << QStringList{QStringLiteral("电子信箱p@x.cn已存在")}
        << "lmail"
        << "buyer"
        << "b@x.cn" << kPassword;
    QTest::newRow("name of another account")
        << "promoter"
        << "b@x.cn" << kPassword << kPassword << QStringList{QStringLiteral("用户名promoter已存在")}
        << "lname"
        << "buyer"
        << "b@x.cn" << kPassword;
    // The name "ab" and the e-mail "bad" would also fail, but the details order checks the match
    // first, so that is the only message.
    QTest::newRow("mismatched passwords come first")
        << "ab"
        << "bad"
        << "abcd"
        << "abce" << QStringList{QStringLiteral("两次密码不一致")} << "lpassre"
        << "buyer"
        << "b@x.cn" << kPassword;
    // "a@b" has an '@' but only 3 characters, so it fails the length part of the shape check.
    QTest::newRow("e-mail of 3 characters")
        << "buyer"
        << "a@b" << kPassword << kPassword << QStringList{QStringLiteral("请输入合法的email地址")}
        << "lmail"
        << "buyer"
        << "b@x.cn" << kPassword;
    QTest::newRow("name of 21 characters")
        << QString(21, QLatin1Char('n')) << "b@x.cn" << kPassword << kPassword
        << QStringList{QStringLiteral("用户名限于4到20个字符")} << "lname"
        << "buyer"
        << "b@x.cn" << kPassword;
    QTest::newRow("password of 3 characters")
        << "buyer"
        << "b@x.cn"
        << "abc"
        << "abc" << QStringList{QStringLiteral("密码限于4到20个字符")} << "lpass"
        << "buyer"
        << "b@x.cn" << kPassword;
    // The apostrophe and the Chinese characters are outside the allowed set. Both character
    // refusals appear, name first and e-mail second, and the focus is expected on lmail.
    QTest::newRow("two character checks")
        << "bu'yer"
        << "中文@x.cn" << kPassword << kPassword
        << QStringList{QStringLiteral("用户名限于数字、字母、下划线"),
                       QStringLiteral("请输入正确的email地址，暂不支持中文信箱")}
        << "lmail"
        << "buyer"
        << "b@x.cn" << kPassword;
    // This row expects a single digest error message, with the stored name, e-mail and password
    // unchanged.
    QTest::newRow("Chinese password fails in the digest")
        << "buyer"
        << "b@x.cn"
        << "密码密码"
        << "密码密码" << QStringList{QStringLiteral("有错误发生，请联系管理员：溢出")} << ""
        << "buyer"
        << "b@x.cn" << kPassword;
  }
  void detailsChange() {
    QFETCH(QString, name);
    QFETCH(QString, mail);
    QFETCH(QString, pass);
    QFETCH(QString, passre);
    QFETCH(QStringList, messages);
    QFETCH(QString, focus);
    QFETCH(QString, storedName);
    QFETCH(QString, storedMail);
    QFETCH(QString, storedPassword);
    const QString ado = sqliteWithAccounts();
    PageBench b(ado);
    QVERIFY(QTest::qWaitForWindowActive(&b.window));
    b.child<QLineEdit>("lname")->setText(name);
    b.child<QLineEdit>("lmail")->setText(mail);
    b.child<QLineEdit>("lpass")->setText(pass);
    b.child<QLineEdit>("lpassre")->setText(passre);
    common::dialogs::DialogCapture capture;
    b.child<QPushButton>("lupdate")->click();

    QCOMPARE(capture.messages, messages);
    // The focus is compared only in rows that name a widget.
    if (!focus.isEmpty()) QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // remove acts on the fetched copy, giving the normalised name the box is expected to show.
    QCOMPARE(b.child<QLineEdit>("lname")->text(), name.remove(QLatin1Char(' ')).toLower());
    // lpass is expected empty after every press, whatever the outcome, while lpassre keeps exactly
    // what was typed.
    QCOMPARE(b.child<QLineEdit>("lpass")->text(), QString());
    QCOMPARE(b.child<QLineEdit>("lpassre")->text(), passre);
    const QString stored = QStringLiteral("select %1 from luser_domain where lcode_disc='b200'");
    QCOMPARE(scalar(ado, stored.arg(QStringLiteral("lusername"))).toString(), storedName);
    QCOMPARE(scalar(ado, stored.arg(QStringLiteral("lemail"))).toString(), storedMail);
    // The stored digest is compared with the digest of the expected password, and the same value
    // must show in lmessget_2.
    const QString digest = *common::passworddigest::digest(storedPassword);
    QCOMPARE(scalar(ado, stored.arg(QStringLiteral("lpass"))).toString(), digest);
    QCOMPARE(b.child<QLabel>("lname_old")->text(), storedName);
    QCOMPARE(b.child<QLabel>("lmail_old")->text(), storedMail);
    QCOMPARE(b.child<QLabel>("lmessget_2")->text(), digest);
    // The context still confirms the account (with the new digest after a change).
    QCOMPARE(GetMyCode(b.db, b.account), kBuyer);
  }

  void detailsChangeAccountNotConfirmed() {
    const QString ado = sqliteWithAccounts();
    PageBench b(ado);
    // Overwriting the stored digest makes the account confirmation fail. The boxes must then keep
    // their raw text and the name must stay unchanged.
    run(ado, QStringLiteral("update luser_domain set lpass='00000000' where lcode_disc='b200'"));
    b.child<QLineEdit>("lname")->setText(QStringLiteral("New Name"));
    b.child<QLineEdit>("lpass")->setText(QStringLiteral("abcd"));
    common::dialogs::DialogCapture capture;
    b.child<QPushButton>("lupdate")->click();
    QCOMPARE(capture.messages, QStringList{QStringLiteral("识别码获取错误，请联系管理员")});
    QCOMPARE(b.child<QLineEdit>("lname")->text(), QStringLiteral("New Name"));
    QCOMPARE(b.child<QLineEdit>("lpass")->text(), QStringLiteral("abcd"));
    QCOMPARE(
        scalar(ado, QStringLiteral("select lusername from luser_domain where lcode_disc='b200'"))
            .toString(),
        QStringLiteral("buyer"));
  }

  // An update that changed no row (the account's row refused it) is no success: the context
  // and the labels keep the stored values.
  void detailsChangeThatChangedNothing() {
    const QString ado = sqliteWithAccounts();
    PageBench b(ado);
    // raise(ignore) makes SQLite skip the update silently, so zero rows change without an error.
    run(ado, QStringLiteral("create trigger keep_details before update on luser_domain "
                            "begin select raise(ignore); end"));
    b.child<QLineEdit>("lname")->setText(QStringLiteral("newname"));
    b.child<QLineEdit>("lpass")->setText(kPassword);
    b.child<QLineEdit>("lpassre")->setText(kPassword);
    common::dialogs::DialogCapture capture;
    b.child<QPushButton>("lupdate")->click();
    QCOMPARE(capture.messages, QStringList{QStringLiteral("帐号信息未能更新，请重新登录后再试")});
    QCOMPARE(b.account.userName, QStringLiteral("buyer"));
    QCOMPARE(b.child<QLabel>("lname_old")->text(), QStringLiteral("buyer"));
  }

  void agentLevels_data() {
    QTest::addColumn<QStringList>("rows");      // lgrade,lgradename,lmoney,ldiscount
    QTest::addColumn<QStringList>("expected");  // colour|name in order
    // Rows are inserted out of order. The list must come back in grade order 1, 2, 3, without
    // grade 0, with colours blue, orange, blue. The doubled SQL quote in '金<牌''s' is stored as a
    // single one.
    QTest::newRow("three grades, grade 0 left out, grade order")
        << QStringList{QStringLiteral("2,'银牌',1000,'0.8'"), QStringLiteral("0,'普通',0,'1'"),
                       QStringLiteral("3,'金<牌''s',5000,'0.7'"),
                       QStringLiteral("1,'铜牌',500,'0.9'")}
        << QStringList{QStringLiteral("blue|铜牌"), QStringLiteral("orange|银牌"),
                       QStringLiteral("blue|金<牌's")};
    QTest::newRow("no grade above 0")
        << QStringList{QStringLiteral("0,'普通',0,'1'")} << QStringList{};
  }
  void agentLevels() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, expected);
    const QString ado = sqliteWithAccounts();
    for (const QString& r : rows)
      run(ado, QStringLiteral("insert into ldlset(lgrade,lgradename,lmoney,ldiscount) values (") +
                   r + QStringLiteral(")"));
    PageBench b(ado);
    QListWidget* list = b.child<QListWidget>("ldltablelist");
    common::dialogs::DialogCapture capture;
    b.child<QPushButton>("ldltable")->click();
    // The second press must rebuild the list, so its count equals the expected count.
    b.child<QPushButton>("ldltable")->click();  // rebuilt, not appended
    QCOMPARE(capture.messages, QStringList());
    QCOMPARE(list->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
      const QString colour = expected[i].section(QLatin1Char('|'), 0, 0);
      const QString name = expected[i].section(QLatin1Char('|'), 1);
      const QString item = list->item(i)->data(account::agentlevels::kMarkupRole).toString();
      QVERIFY(item.startsWith(QStringLiteral("<Border BorderThickness='2' BorderBrush='") + colour +
                              QStringLiteral("'")));
      bool ok = false;
      const QString shown = common::markup::toPlainText(item, &ok);
      QVERIFY2(ok, qPrintable(item));
      QVERIFY2(shown.contains(name + QStringLiteral("累计存款要求：")), qPrintable(shown));
      QVERIFY(shown.contains(QStringLiteral("可享受折扣价：")));
      auto* label = qobject_cast<QLabel*>(list->itemWidget(list->item(i)));
      QVERIFY(label);
      // Blue is expected as #0000ff in the item label and orange as #ffa500.
      QVERIFY(label->text().contains(colour == QStringLiteral("blue") ? QStringLiteral("#0000ff")
                                                                      : QStringLiteral("#ffa500")));
    }
  }

  // The payment page comes from the service's configuration and goes through the same link filter
  // as every other link: only http, https and mailto open.
  void payment_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");  // empty: none
    QTest::addColumn<QString>("url");      // empty: nothing opens
    const QString page = QStringLiteral("http://pay.test/alipay.asp");
    const QString tooLittle = QStringLiteral("在线支付每笔不能小于1元");
    // Amounts under 1, zero and non-numeric text get the minimum-amount message, and nothing
    // opens.
    QTest::newRow("0.5") << page << "0.5" << tooLittle << "";
    QTest::newRow("0") << page << "0" << tooLittle << "";
    QTest::newRow("text") << page << "abc" << tooLittle << "";
    QTest::newRow("1") << page << "1"
                       << ""
                       << "http://pay.test/alipay.asp?moneypay=1&code=b200";
    // The blanks around " 12.5 " are dropped, and the link is the base followed by
    // "?moneypay=12.5&code=b200".
    QTest::newRow("12.5") << page << " 12.5 "
                          << ""
                          << "http://pay.test/alipay.asp?moneypay=12.5&code=b200";
    QTest::newRow("https page") << "https://pay.test/a.asp"
                                << "2"
                                << ""
                                << "https://pay.test/a.asp?moneypay=2&code=b200";
    const QString notWeb = QStringLiteral("该地址不是网页地址，无法打开：");
    // javascript: and file: addresses are refused with a message that carries the whole built
    // address.
    QTest::newRow("script address")
        << "javascript:alert(1)//"
        << "1" << notWeb + QStringLiteral("javascript:alert(1)//?moneypay=1&code=b200") << "";
    QTest::newRow("file address") << "file:///etc/passwd#"
                                  << "1"
                                  << notWeb +
                                         QStringLiteral("file:///etc/passwd#?moneypay=1&code=b200")
                                  << "";
    // A base of one blank counts as no payment page.
    QTest::newRow("no payment page") << " "
                                     << "1"
                                     << "支付页面地址尚未设置，无法在线支付"
                                     << "";
  }
  void payment() {
    QFETCH(QString, base);
    QFETCH(QString, amount);
    QFETCH(QString, message);
    QFETCH(QString, url);
    PageBench b(sqliteWithAccounts());
    b.page->setServiceValues(base, QStringLiteral("10001"), QStringLiteral("help@pay.test"));
    // The pay amount box is found through its slot index in the money slots.
    b.child<QLineEdit>(QStringLiteral("lmoneytxt_%1").arg(common::moneyslot::PayAmount))
        ->setText(amount);
    common::dialogs::DialogCapture capture;
    b.child<QPushButton>("lpaybysoft")->click();
    QCOMPARE(capture.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(capture.openedUrls, url.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(url)});
  }

  // The two account buttons end their captions in a bold blue word.
  void captionsWithBoldBlueWord_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("blueWord");
    QTest::newRow("lupdate") << "lupdate"
                             << "注册更新"
                             << "更新";
    QTest::newRow("PushButton2") << "PushButton2"
                                 << "重新登录"
                                 << "登录";
  }
  void captionsWithBoldBlueWord() {
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QString, blueWord);
    PageBench b(sqliteWithAccounts());
    auto* pushButton = b.window.findChild<QPushButton*>(button);
    QVERIFY(pushButton);
    // The accessible name carries the full caption while a child label draws it.
    QCOMPARE(pushButton->accessibleName(), caption);
    auto* face = pushButton->findChild<QLabel*>();
    QVERIFY(face && face->isVisible());
    QTextDocument doc;
    doc.setHtml(face->text());
    QCOMPARE(doc.toPlainText(), caption);
    // Every character of the blue word, and only those, is bold and blue.
    QString bold;
    // Collects the text of every fragment that is both bold and blue, across all blocks.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const bool blueBold = f.charFormat().fontWeight() >= QFont::Bold &&
                              f.charFormat().foreground().color() == QColor(Qt::blue);
        if (blueBold) bold += f.text();
      }
    QCOMPARE(bold, blueWord);
    // The label must be at least as wide as its size hint, so no part of the caption is cut.
    QVERIFY(face->width() >= face->sizeHint().width());  // the whole caption fits
  }

  void helpPanels_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("says");
    QTest::newRow("promotion") << "lgeneral"
                               << "推广说明"
                               << "general.ini";
    QTest::newRow("withdrawal") << "lgetmoney"
                                << "提款说明"
                                << "客服QQ：10001";
    QTest::newRow("agency") << "PushButton4"
                            << "代理说明"
                            << "金牌级以上代理";
  }
  void helpPanels() {
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, says);
    PageBench b(sqliteWithAccounts());
    b.page->setServiceValues(QStringLiteral("http://pay.test/"), QStringLiteral("10001"),
                             QStringLiteral("<help>@pay.test"));
    QSignalSpy spy(b.page, &AccountPage::helpPanelRequested);
    b.window.findChild<QPushButton*>(button)->click();
    QCOMPARE(spy.count(), 1);
    // The signal's arguments are the title, then two markup texts, and both must convert to plain
    // text.
    QCOMPARE(spy[0][0].toString(), title);
    bool ok = false;
    common::markup::toPlainText(spy[0][1].toString(), &ok);
    QVERIFY(ok);
    const QString content = common::markup::toPlainText(spy[0][2].toString(), &ok);
    QVERIFY2(ok, qPrintable(spy[0][2].toString()));
    QVERIFY2(content.contains(says), qPrintable(content));
  }
};

QTEST_MAIN(AccountPageTest)
#include "tst_accountpage.moc"
