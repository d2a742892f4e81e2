/*
 * Tests keyword purchases from end to end: the rounding and commission arithmetic, the purchase
 * controller driven through real widgets, and account::purchase::buy called directly from several
 * threads, on SQLite and PostgreSQL. The database cases seed a balance, a price and a keyword end
 * date, press the buy button while DialogCapture answers its question, and then check the stored
 * balance, the promoter's money, the lrecord rows and the keyword end against worked numbers.
 * PurchaseBench owns the widgets, a ServiceDatabase signed in as the buyer, and a controller that
 * keeps purchases of unknown outcome in a file of its own. The lost-commit cases put
 * CommitCutProxy between the client and the server to drop the connection at COMMIT. They check
 * that the user is told what the database holds and that a kept purchase is looked up before
 * anything new is bought.
 */
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>

#include "account/KeptPurchases.h"
#include "account/KeywordPurchase.h"
#include "account/KeywordPurchaseController.h"
#include "account/MoneyText.h"
#include "common/ClientSettings.h"
#include "common/widgets/Dialogs.h"
#include "database/Timeouts.h"
#include "tests/account/AccountFixture.h"
#include "tests/support/CommitCutProxy.h"

using namespace accountfixture;

namespace {

// The keyword tab's purchase controls, real widgets, wired to a controller on db.
struct PurchaseBench {
  QTemporaryDir keptDir;  // the working folder's kept purchases, one per bench
  // In the tab these widgets mirror, lbuynum takes the months typed, lbuymoneyall shows the total,
  // lmoneyone the price text, lbuykey starts the purchase, slid_hide holds the chosen keyword's id
  // and lmemmess the new period end.
  QLineEdit lbuynum;
  QLabel lbuymoneyall;
  QLabel lmoneyone;
  QPushButton lbuykey;
  QLabel slid_hide;
  QLabel lmemmess;
  // Receives the buyer's new balance after a purchase that went through; it stays empty when
  // nothing was bought.
  QLineEdit balance;
  // Counts calls of the controller's rebuild callback: a success and a vanished keyword each make
  // one call, and a refusal before writing makes none.
  int rebuilds = 0;
  // Must be declared before db because db is built from it and members are initialised in
  // declaration order; tests read it after a purchase and set it in connectors that refuse.
  StopFlag stop;
  ServiceDatabase db{stop};
  AccountContext account;
  // Declared last so it is destroyed first, before the widgets, the connection and the account it
  // was given pointers and references to.
  std::unique_ptr<KeywordPurchaseController> controller;

  // Signs db in as the buyer, builds the buyer's account context from the same database, and only
  // then wires the controller, which needs both.
  explicit PurchaseBench(const QString& ado) {
    openAs(db, ado, kBuyer);
    account = buyerContext(ado);
    controller = std::make_unique<KeywordPurchaseController>(
        db, account,
        PurchaseWidgets{&lbuynum, &lbuymoneyall, &lmoneyone, &lbuykey, &slid_hide, &lmemmess},
        &balance, [this] { ++rebuilds; });
    // Gives the controller the same date the tests use to compute the expected period ends.
    controller->setToday(QDate::currentDate());
    // Each bench has its own folder, so a purchase kept by one case is never seen by another.
    controller->setKeptFile(keptPath());
  }

  // The file the controller keeps unknown purchases in; kept() and the tests' KeptPurchases
  // objects read the same path.
  QString keptPath() const { return keptDir.filePath(KeptPurchases::defaultFileName()); }
  QList<account::purchase::Order> kept() const {
    QList<account::purchase::Order> orders;
    QString why;
    // A file that cannot be read stops the whole run, because an empty list returned here would
    // look like nothing kept.
    if (!KeptPurchases(keptPath()).load(&orders, &why)) qFatal("kept file: %s", qPrintable(why));
    return orders;
  }
};

// The buyer's stored balance, read through a separate query and not through the bench's
// connection.
double balanceOf(const QString& ado) {
  return number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'"));
}

// Each stored purchase leaves exactly one lrecord row, a commission record or its own purchase
// record, so this count equals the number of purchases stored.
double purchasesIn(const QString& ado) {
  return number(ado, QStringLiteral("select count(*) from lrecord"));
}

}  // namespace

// QTemporaryDir dir_ gives each case's database a folder that is removed when the test object is
// destroyed.
class PurchaseTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  // Half-way values go to the even neighbour in both directions; anything past the half rounds up,
  // as 2.51 does to 3.
  void rounding_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5 to even 2") << 2.5 << 2;
    QTest::newRow("3.5 to even 4") << 3.5 << 4;
    QTest::newRow("0.5 to 0") << 0.5 << 0;
    QTest::newRow("-2.5 to -2") << -2.5 << -2;
    QTest::newRow("2.51 up") << 2.51 << 3;
  }
  void rounding() {
    QFETCH(double, value);
    QFETCH(int, expected);
    // The result is dereferenced without a check, so every row here expects a value.
    QCOMPARE(*account::moneytext::toInt32HalfEven(value), expected);
  }

  // The commission is the total divided by 10, rounded half to even: 25→2.5→2, 35→3.5→4, 5→0.5→0,
  // 6→0.6→1, 45→4.5→4, 60→6.
  void commission_data() {
    QTest::addColumn<double>("total");
    QTest::addColumn<int>("expected");
    QTest::newRow("25") << 25.0 << 2;
    QTest::newRow("35") << 35.0 << 4;
    QTest::newRow("5") << 5.0 << 0;
    QTest::newRow("6") << 6.0 << 1;
    QTest::newRow("45 (4.5 to even)") << 45.0 << 4;
    QTest::newRow("60") << 60.0 << 6;
  }
  void commission() {
    QFETCH(double, total);
    QFETCH(int, expected);
    QCOMPARE(*account::moneytext::commission(total), expected);
  }

  // A stored end that is missing, past or today counts from today; a later one counts from that
  // day. In every row 70 days are added.
  void periodEnd_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("daysFromToday");
    const QDate today = QDate::currentDate();
    QTest::newRow("NULL: from today") << QVariant() << 70;
    QTest::newRow("past: from today") << QVariant(sqlDate(today.addDays(-40))) << 70;
    QTest::newRow("today: from today") << QVariant(sqlDate(today)) << 70;
    // startOfDay makes this a QDateTime, so a date-time value is accepted as well as the text
    // dates of the other rows.
    QTest::newRow("10 days ahead: from that day") << QVariant(today.addDays(10).startOfDay()) << 80;
    // A text timestamp three days ahead: only its date counts, so 3 + 70 = 73.
    QTest::newRow("time of day dropped")
        << QVariant(today.addDays(3).toString(Qt::ISODate) + QStringLiteral(" 23:59:59")) << 73;
  }
  void periodEnd() {
    QFETCH(QVariant, stored);
    QFETCH(int, daysFromToday);
    const QDate today = QDate::currentDate();
    QCOMPARE(account::purchase::newPeriodEnd(stored, today, 70), today.addDays(daysFromToday));
  }

  void workedExample_data() {
    // Supplies the backend column that the first value of each row fills.
    addBackends();
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
  }
  // Price 20 × 3 months from a balance of 100, the paid period running 10 more days.
  void workedExample() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    const QDate today = QDate::currentDate();
    // Balance 100, price text "20", and a paid period that still runs 10 days.
    seed(ado, 100, QStringLiteral("20"), today.addDays(10));
    PurchaseBench b(ado);
    // Spaces around the price still give a total of 60元 once months are typed, so the price text
    // is taken without its surrounding spaces.
    b.lmoneyone.setText(QStringLiteral(" 20 "));
    b.lbuynum.setText(QStringLiteral("3"));
    QCOMPARE(b.lbuymoneyall.text(), QStringLiteral("60元"));
    // Stands in for the grid's selection: the keyword row's id as text.
    b.slid_hide.setText(QString::number(keywordId(ado)));

    // Records questions, titles and messages instead of showing them, and answers each question
    // from answers in order.
    common::dialogs::DialogCapture capture;
    capture.answers << true;
    b.lbuykey.click();

    QCOMPARE(capture.questions,
             QStringList{QStringLiteral(
                 "您将购买关键词优化3个月，需付费60元，一经购买，有效期内将无法更换关键词，"
                 "是否确认购买？如需更新，请在购买前完成。")});
    QCOMPARE(capture.questionTitles, QStringList{QStringLiteral("购买确认")});
    QCOMPARE(capture.messages, QStringList{QStringLiteral("购买成功")});
    // 100 − 20 × 3 = 40.
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'")),
        40.0);
    // Commission 60 / 10 = 6 goes to lmoneyfrom and to the running total lmoneyfromall alike.
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneyfrom from luser_domain where lcode_disc='p100'")),
        6.0);
    QCOMPARE(number(ado, QStringLiteral(
                             "select lmoneyfromall from luser_domain where lcode_disc='p100'")),
             6.0);
    // A purchase with a commission leaves only the commission record, with no purchase record
    // beside it.
    QCOMPARE(number(ado, QStringLiteral("select count(*) from lrecord")), 1.0);
    QCOMPARE(scalar(ado, QStringLiteral("select lkind from lrecord")).toString(),
             QStringLiteral("关键词提成"));
    QCOMPARE(scalar(ado, QStringLiteral("select lfrom from lrecord")).toString(), kBuyer);
    QCOMPARE(scalar(ado, QStringLiteral("select lto from lrecord")).toString(), kPromoter);
    // The record carries the purchase total 60, not the commission of 6.
    QCOMPARE(number(ado, QStringLiteral("select lmoney from lrecord")), 60.0);
    // The end still 10 days ahead, plus 3 months at 35 days each: 10 + 105.
    const QDate end = today.addDays(10 + 105);
    QCOMPARE(keywordEnd(ado), end);
    QCOMPARE(b.lmemmess.text(), QStringLiteral("会员有效期至：") + end.toString(Qt::ISODate));
    QCOMPARE(b.balance.text(), QStringLiteral("40"));
    // The shared account context gets the new balance too, not only the balance widget.
    QCOMPARE(b.account.money[common::moneyslot::Balance], QStringLiteral("40"));
    QCOMPARE(b.rebuilds, 1);
    // A finished purchase leaves the bench's stop flag set.
    QVERIFY(b.stop.isSet());
  }

  void money_data() {
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("months");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("balanceAfter");
    QTest::addColumn<double>("commission");
    QTest::addColumn<int>("records");
    QTest::newRow("total 25: commission 2") << "25"
                                            << "1" << 100.0 << "购买成功" << 75.0 << 2.0 << 1;
    QTest::newRow("total 35: commission 4") << "35"
                                            << "1" << 100.0 << "购买成功" << 65.0 << 4.0 << 1;
    QTest::newRow("total 5: no commission, the purchase's own record")
        << "5"
        << "1" << 100.0 << "购买成功" << 95.0 << 0.0 << 1;
    QTest::newRow("total 6: commission 1") << "6"
                                           << "1" << 100.0 << "购买成功" << 94.0 << 1.0 << 1;
    // A total equal to the balance is allowed: 20 × 5 = 100 leaves 0 and pays a commission of 10.
    QTest::newRow("balance exactly the total") << "20"
                                               << "5" << 100.0 << "购买成功" << 0.0 << 10.0 << 1;
    // 99 does not cover 100, so the purchase is refused, no money moves and no record is written.
    QTest::newRow("one yuan short") << "20"
                                    << "5" << 99.0 << "存款余额不足，无法购买" << 99.0 << 0.0 << 0;
    // Months round half to even: 2.5 buys 2 (total 40, balance 60, commission 4); 3.5 buys 4
    // (total 80, balance 20, commission 8).
    QTest::newRow("2.5 months buy 2") << "20"
                                      << "2.5" << 100.0 << "购买成功" << 60.0 << 4.0 << 1;
    QTest::newRow("3.5 months buy 4") << "20"
                                      << "3.5" << 100.0 << "购买成功" << 20.0 << 8.0 << 1;
  }
  void money() {
    QFETCH(QString, price);
    QFETCH(QString, months);
    QFETCH(double, balance);
    QFETCH(QString, message);
    QFETCH(double, balanceAfter);
    QFETCH(double, commission);
    QFETCH(int, records);
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("sqlite"), dir_.path(), ado);
    // The period ended five days ago, so each purchase counts from today; the price comes from the
    // seeded row, since lmoneyone is left untouched.
    seed(ado, balance, price, QDate::currentDate().addDays(-5));
    PurchaseBench b(ado);
    b.lbuynum.setText(months);
    b.slid_hide.setText(QString::number(keywordId(ado)));
    common::dialogs::DialogCapture capture;
    capture.answers << true;
    b.lbuykey.click();
    QCOMPARE(capture.messages, QStringList{message});
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'")),
        balanceAfter);
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneyfrom from luser_domain where lcode_disc='p100'")),
        commission);
    QCOMPARE(number(ado, QStringLiteral("select count(*) from lrecord")), double(records));
  }

  // Refusals and errors before anything is written; answering No writes nothing either.
  void nothingWritten_data() {
    QTest::addColumn<QString>("price");  // null: no configuration row
    QTest::addColumn<QString>("months");
    QTest::addColumn<bool>("keywordChosen");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("focusInMonths");
    // The price-below-1 message ends with the support address from the client settings.
    const QString support = ClientSettings::current().supportAddress();
    // The question is asked and answered No, so no message follows.
    QTest::newRow("answer No") << "20"
                               << "3" << true << "3个月，需付费60元"
                               << "" << false;
    QTest::newRow("months 0") << "20"
                              << "0" << true << ""
                              << "请输入正确的购买月份" << true;
    QTest::newRow("months empty") << "20"
                                  << "" << true << ""
                                  << "请输入正确的购买月份" << true;
    QTest::newRow("months negative") << "20"
                                     << "-2" << true << ""
                                     << "请输入正确的购买月份" << true;
    QTest::newRow("months text") << "20"
                                 << "abc" << true << ""
                                 << "请输入正确的购买月份" << true;
    // Months are checked before the keyword, so only the months message appears.
    QTest::newRow("months wrong first, keyword missing too") << "20"
                                                             << "0" << false << ""
                                                             << "请输入正确的购买月份" << true;
    QTest::newRow("no keyword chosen") << "20"
                                       << "2" << false << ""
                                       << "请选择拟购买的关键词" << true;
    // 3000000000 is above the 32-bit maximum of 2147483647.
    QTest::newRow("months beyond 32 bits") << "20"
                                           << "3000000000" << true << ""
                                           << "关键词购买有错误发生，请重试：溢出" << false;
    // 61356676 fits in 32 bits, but 61356676 × 35 days = 2147483660 is 13 over the maximum.
    QTest::newRow("months x 35 overflows") << "20"
                                           << "61356676" << true << ""
                                           << "关键词购买有错误发生，请重试：溢出" << false;
    QTest::newRow("price below 1")
        << "0.5"
        << "3" << true << "" << QStringLiteral("关键词购买价设置错误，请联系管理员") + support
        << false;
    // A null price makes seed leave out the configuration row.
    QTest::newRow("price row missing") << QString() << "3" << true << ""
                                       << "关键词购买有错误发生，请重试：配置记录不存在" << false;
  }
  void nothingWritten() {
    QFETCH(QString, price);
    QFETCH(QString, months);
    QFETCH(bool, keywordChosen);
    QFETCH(QString, question);
    QFETCH(QString, message);
    QFETCH(bool, focusInMonths);
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("sqlite"), dir_.path(), ado);
    // The end three days ahead must be the same after every row.
    const QDate end = QDate::currentDate().addDays(3);
    seed(ado, 1000, price, end);
    QWidget window;  // focus needs a shown window; outlives the bench's widgets
    PurchaseBench b(ado);
    // Moved into a shown window so that hasFocus can become true; since a child is deleted with
    // its parent, the window is declared before the bench.
    b.lbuynum.setParent(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    b.lbuynum.setText(months);
    if (keywordChosen) b.slid_hide.setText(QString::number(keywordId(ado)));
    common::dialogs::DialogCapture capture;  // answers nothing: No
    b.lbuykey.click();
    // Only the No row expects a question; every other row is refused before the question is asked.
    QCOMPARE(capture.questions.size(), question.isEmpty() ? 0 : 1);
    if (!question.isEmpty()) QVERIFY(capture.questions.first().contains(question));
    QCOMPARE(capture.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // Months and keyword errors put the focus back in the months field; overflow and price errors
    // do not.
    if (focusInMonths) QVERIFY(b.lbuynum.hasFocus());
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'")),
        1000.0);
    QCOMPARE(number(ado, QStringLiteral("select count(*) from lrecord")), 0.0);
    QCOMPARE(keywordEnd(ado), end);
    // Nothing was bought, so the grid is not rebuilt.
    QCOMPARE(b.rebuilds, 0);
  }

  // The money record, which a lost answer is looked up by, is not kept: no purchase, no money
  // moved, the user told.
  void recordNotKept_data() {
    addBackends();
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
  }
  void recordNotKept() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    // The end is yesterday, so it would move if anything were stored.
    const QDate end = QDate::currentDate().addDays(-1);
    seed(ado, 100, QStringLiteral("20"), end);
    // Inserts into lrecord are made to store nothing; the helper returns an empty string on
    // success.
    QCOMPARE(testsupport::ignoreInserts(ado, QStringLiteral("lrecord")), QString());
    PurchaseBench b(ado);
    b.lbuynum.setText(QStringLiteral("1"));
    b.slid_hide.setText(QString::number(keywordId(ado)));
    common::dialogs::DialogCapture capture;
    capture.answers << true;
    b.lbuykey.click();
    // The purchase must notice its missing record and report it as an error instead of success.
    QCOMPARE(capture.messages.size(), 1);
    QVERIFY2(capture.messages[0].startsWith(QStringLiteral("关键词购买有错误发生，请重试：")) &&
                 capture.messages[0].contains(QStringLiteral("购买记录未能保存，购买未完成")),
             qPrintable(capture.messages[0]));
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'")),
        100.0);
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneyfrom from luser_domain where lcode_disc='p100'")),
        0.0);
    // With the record missing, the debit, the commission and the new end are all undone.
    QCOMPARE(keywordEnd(ado), end);
  }

  void keywordGone_data() {
    addBackends();
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
  }
  // The keyword was deleted after the grid showed it: the debit is rolled back.
  void keywordGone() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    // The period ends today; the keyword row is deleted after its id was taken, so the purchase
    // finds no row of the buyer's.
    seed(ado, 100, QStringLiteral("20"), QDate::currentDate());
    PurchaseBench b(ado);
    b.lbuynum.setText(QStringLiteral("3"));
    b.slid_hide.setText(QString::number(keywordId(ado)));
    run(ado, QStringLiteral("delete from lkeyrecordsql"));
    common::dialogs::DialogCapture capture;
    capture.answers << true;
    b.lbuykey.click();
    QCOMPARE(capture.messages,
             QStringList{QStringLiteral("所选关键词不在当前帐号的关键词列表中，本次购买未扣款")});
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'")),
        100.0);
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneyfrom from luser_domain where lcode_disc='p100'")),
        0.0);
    QCOMPARE(number(ado, QStringLiteral("select count(*) from lrecord")), 0.0);
    // The balance widget stays empty, because no new balance was read.
    QCOMPARE(b.balance.text(), QString());
    // The grid is rebuilt once so that the deleted keyword leaves it.
    QCOMPARE(b.rebuilds, 1);
  }

  void concurrentPurchases_data() {
    addBackends();
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
  }
  // Two connections buy from one balance of 100 at 20 a time: exactly five purchases go through,
  // the balance ends at 0, and the commission and records match the purchases.
  void concurrentPurchases() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    const QDate today = QDate::currentDate();
    seed(ado, 100, QStringLiteral("20"), today.addDays(-1));
    const qint64 keyword = keywordId(ado);
    // Shared by both threads, so the counts are atomic and the error list is guarded by a mutex.
    std::atomic<int> bought{0}, refused{0}, failed{0};
    QStringList errors;
    QMutex errorsLock;
    // Each thread opens its own connection with its own stop flag; one ServiceDatabase is never
    // shared across threads.
    auto worker = [&] {
      StopFlag stop;
      ServiceDatabase db(stop);
      openAs(db, ado, kBuyer);
      // Six one-month purchases of 20 per thread, twelve attempts in all, against room for five.
      for (int i = 0; i < 6; ++i) {
        try {
          const auto r = account::purchase::buy(db, {kBuyer, keyword, 1, 20, today});
          // Outcomes other than these two are counted nowhere; the bought and refused totals
          // summing to 12 shows there were none.
          if (r.outcome == account::purchase::Outcome::Bought)
            ++bought;
          else if (r.outcome == account::purchase::Outcome::BalanceShort)
            ++refused;
        } catch (const DbError& e) {
          ++failed;
          QMutexLocker lock(&errorsLock);
          errors << e.description();
        }
      }
    };
    // QThread::create runs the lambda on its own thread once started; unique_ptr deletes each
    // thread after it has been waited for.
    std::unique_ptr<QThread> a(QThread::create(worker)), c(QThread::create(worker));
    a->start();
    c->start();
    // A bound of 60 s turns a deadlock into a failure instead of a hang.
    QVERIFY(a->wait(60000));
    QVERIFY(c->wait(60000));
    QVERIFY2(failed == 0, qPrintable(errors.join(QStringLiteral("; "))));
    QCOMPARE(bought.load(), 5);
    // 12 attempts − 5 bought = 7 refused for want of balance.
    QCOMPARE(refused.load(), 7);
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'")),
        0.0);
    // Five purchases of 20, each paying 20 / 10 = 2.
    QCOMPARE(number(ado, QStringLiteral(
                             "select lmoneyfromall from luser_domain where lcode_disc='p100'")),
             10.0);
    QCOMPARE(number(ado, QStringLiteral("select count(*) from lrecord")), 5.0);
    // Each record holds its purchase total of 20: 5 × 20 = 100.
    QCOMPARE(number(ado, QStringLiteral("select sum(lmoney) from lrecord")), 100.0);
    // The period ended yesterday, so the first purchase counts from today and the five add 5 × 35
    // days.
    QCOMPARE(keywordEnd(ado), today.addDays(5 * 35));
  }

  void twoAccountsOneKeyword_data() {
    addBackends();
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
  }
  // The owner and a second account buy the owner's keyword at once, each from two connections:
  // every day paid for is granted, and the second account, whose keyword it is not, pays nothing
  // and moves nothing.
  void twoAccountsOneKeyword() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    const QDate today = QDate::currentDate();
    seed(ado, 1000, QStringLiteral("20"), today.addDays(-1));
    // A second account with 1000 and the same password, so openAs can sign in as it.
    run(ado, QStringLiteral("insert into luser_domain(lcode_disc,lusername,lpass,lmoneynow) values "
                            "('b300','other','%1',1000)")
                 .arg(*common::passworddigest::digest(kPassword)));
    const qint64 keyword = keywordId(ado);
    std::atomic<int> bought{0}, refused{0}, failed{0};
    QStringList errors;
    QMutex errorsLock;
    // The code is captured by value: the threads start after the loop, when the loop's reference
    // no longer refers to anything.
    auto buyer = [&](const QString& code) {
      return [&, code] {
        StopFlag stop;
        ServiceDatabase db(stop);
        openAs(db, ado, code);
        // Four threads of five attempts: 10 by the owner, 10 by b300.
        for (int i = 0; i < 5; ++i) {
          try {
            // Two months for an amount of 40, the seeded price 20 × 2.
            const auto r = account::purchase::buy(db, {code, keyword, 2, 40, today});
            if (r.outcome == account::purchase::Outcome::Bought) ++bought;
            // For b300 the owner's keyword is not its own, so each attempt comes back KeywordGone.
            if (r.outcome == account::purchase::Outcome::KeywordGone) ++refused;
          } catch (const DbError& e) {
            ++failed;
            QMutexLocker lock(&errorsLock);
            errors << e.description();
          }
        }
      };
    };
    std::vector<std::unique_ptr<QThread>> threads;
    for (const QString& code : {kBuyer, QStringLiteral("b300"), kBuyer, QStringLiteral("b300")})
      threads.emplace_back(QThread::create(buyer(code)));
    for (auto& t : threads) t->start();
    for (auto& t : threads) QVERIFY(t->wait(120000));
    QVERIFY2(failed == 0, qPrintable(errors.join(QStringLiteral("; "))));
    QCOMPARE(bought.load(), 10);
    QCOMPARE(refused.load(), 10);
    // Days: 10 purchases of 2 months from today; money: 10 × 40 from the owner only.
    QCOMPARE(keywordEnd(ado), today.addDays(10 * 2 * 35));
    // 1000 − 10 × 40 = 600.
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'")),
        600.0);
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b300'")),
        1000.0);
    // Ten purchases of 40 pay 40 / 10 = 4 each.
    QCOMPARE(number(ado, QStringLiteral(
                             "select lmoneyfromall from luser_domain where lcode_disc='p100'")),
             40.0);
    QCOMPARE(number(ado, QStringLiteral("select sum(lmoney) from lrecord")), 400.0);
    QCOMPARE(number(ado, QStringLiteral("select count(*) from lrecord where lfrom='b300'")), 0.0);
  }

  void heldRowRollsBackWhole_data() {
    addBackends();
    QTest::addColumn<QString>("hold");
    QTest::addColumn<bool>("briefWait");  // the purchase's own short bound on waiting for a row
    // No-op updates whose only effect is to hold the row's lock inside the open transaction.
    const QString keyword =
        QStringLiteral("update lkeyrecordsql set lup=lup where lcode_disc='b200'");
    const QString promoter =
        QStringLiteral("update luser_domain set lmoneyfrom=lmoneyfrom where lcode_disc='p100'");
    // SQLite gives no brief wait and no 55P03, so only the error prefix and the rollback are
    // checked there.
    QTest::newRow("sqlite, keyword row") << "sqlite" << keyword << false;
    QTest::newRow("postgres, keyword row") << "postgres" << keyword << true;
    // The row all of a promoter's recruits' purchases meet.
    QTest::newRow("postgres, promoter row") << "postgres" << promoter << true;
  }
  // Another connection holds a row the purchase needs: the purchase gives up within its lock
  // bound with the error message (on PostgreSQL the server's lock time-out, well short of the bound
  // other statements wait), and nothing of it stays (debit, commission, record, end).
  void heldRowRollsBackWhole() {
    QFETCH(QString, backend);
    QFETCH(QString, hold);
    QFETCH(bool, briefWait);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    const QDate end = QDate::currentDate().addDays(10);
    seed(ado, 100, QStringLiteral("20"), end);
    StopFlag holdStop;
    // A separate administrator connection; its open transaction holds the lock until the rollback
    // after the click.
    ServiceDatabase holder(holdStop);
    holder.open(testsupport::administratorOf(ado));
    holder.beginTransaction();
    holder.execute(Statement(hold), false);
    PurchaseBench b(ado);
    b.lbuynum.setText(QStringLiteral("3"));
    b.slid_hide.setText(QString::number(keywordId(ado)));
    common::dialogs::DialogCapture capture;
    capture.answers << true;
    QElapsedTimer clock;
    clock.start();
    // The click returns only after the purchase has given up and shown its message.
    b.lbuykey.click();
    const qint64 waited = clock.elapsed();
    // Releases the held row so the checks below read the state left by the purchase.
    holder.rollback();
    QVERIFY(waited < 60000);
    QCOMPARE(capture.messages.size(), 1);
    QVERIFY2(capture.messages.first().startsWith(QStringLiteral("关键词购买有错误发生，请重试：")),
             qPrintable(capture.messages.first()));
    if (briefWait) {
      // 55P03 is PostgreSQL's lock_not_available state, raised by the server's lock time-out.
      QVERIFY2(capture.messages.first().contains(QStringLiteral("55P03")),
               qPrintable(capture.messages.first()));
      // Generous: what matters is the bound, not the figure.
      QVERIFY2(waited < database::timeouts::kLockSeconds * 1000,
               qPrintable(QString::number(waited)));
    }
    // The purchase rolled back entirely: balance, commission, record count and end are all as
    // seeded.
    QCOMPARE(
        number(ado, QStringLiteral("select lmoneynow from luser_domain where lcode_disc='b200'")),
        100.0);
    QCOMPARE(number(ado, QStringLiteral(
                             "select lmoneyfromall from luser_domain where lcode_disc='p100'")),
             0.0);
    QCOMPARE(number(ado, QStringLiteral("select count(*) from lrecord")), 0.0);
    QCOMPARE(keywordEnd(ado), end);
    // The stop flag is set after the failed purchase as well.
    QVERIFY(b.stop.isSet());
  }

  void lostCommit_data() {
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("commitDelayMs");  // how long the server takes over the COMMIT
    QTest::addColumn<bool>("lookupFirstFails");
    QTest::addColumn<QString>("told");  // the first purchase's message starts so
    QTest::addColumn<double>("balanceAfterFirst");
    QTest::addColumn<QString>("toldSecond");
    QTest::addColumn<double>("balanceAfterSecond");
    using Cut = testsupport::CommitCutProxy::Cut;
    // Messages are compared by prefix, because the unknown and earlier-purchase messages go on
    // with the purchase identifier.
    const QString bought = QStringLiteral("购买成功");
    const QString earlierBought = QStringLiteral("之前结果未知的关键词购买（购买编号：");
    // Per row: cut kind, commit delay, whether the first reconnection is refused, the first
    // message and balance, then the second message and balance.
    QTest::newRow("answer lost: stored, told so; buying again buys again")
        << int(Cut::Answer) << 0 << false << bought << 80.0 << bought << 60.0;
    QTest::newRow("commit lost: not stored, told so; the retry charges once")
        << int(Cut::Commit) << 0 << false << "关键词购买有错误发生，请重试：" << 100.0 << bought
        << 80.0;
    QTest::newRow("cut while the commit runs 300 ms: its end is waited for, told stored")
        << int(Cut::Running) << 300 << false << bought << 80.0 << bought << 60.0;
    // With the answer lost and no reconnection, the purchase was stored (80) but is reported
    // unknown; the second press reports it instead of buying again, so the balance stays 80.
    QTest::newRow("answer lost, no reconnection: unknown, looked up before the next purchase")
        << int(Cut::Answer) << 0 << true << "关键词购买结果未知（购买编号：" << 80.0
        << earlierBought << 80.0;
    QTest::newRow("cut while the commit runs, no reconnection: unknown, then found stored")
        << int(Cut::Running) << 300 << true << "关键词购买结果未知（购买编号：" << 80.0
        << earlierBought << 80.0;
  }
  // The connection drops with the purchase's COMMIT (its answer lost, the COMMIT itself, or while
  // a slow COMMIT still runs on the server), in the open and the guarded deployment alike (the
  // guarded call runs in a transaction of the client's). The user is told what the database
  // holds once the commit has ended, and pressing the button again never repeats a purchase that
  // was stored: an unknown one is kept, looked up first and reported instead.
  void lostCommit() {
    QFETCH(int, cut);
    QFETCH(int, commitDelayMs);
    QFETCH(bool, lookupFirstFails);
    QFETCH(QString, told);
    QFETCH(double, balanceAfterFirst);
    QFETCH(QString, toldSecond);
    QFETCH(double, balanceAfterSecond);
    QString ado;
    // The proxy and the slowed commits are used only with PostgreSQL here.
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    const QDate today = QDate::currentDate();
    seed(ado, 100, QStringLiteral("20"), today.addDays(-1));
    // Commits touching lrecord take commitDelayMs on the server, so a cut can arrive while the
    // commit still runs.
    if (commitDelayMs > 0)
      QCOMPARE(testsupport::slowCommits(ado, QStringLiteral("lrecord"), commitDelayMs), QString());
    const auto target = connectionTargetFor(ado, nullptr);
    QVERIFY(target);
    // The proxy forwards to the real server's port and can drop the connection at the next COMMIT.
    testsupport::CommitCutProxy proxy(quint16(target->port));
    const QString proxied = proxy.through(ado);
    PurchaseBench b(proxied);
    // How many reconnections the connector refuses; one refusal leaves the first outcome unknown.
    int refusals = lookupFirstFails ? 1 : 0;
    // The controller reconnects through this after a cut; a refused attempt sets stop and opens
    // nothing.
    b.db.setConnector([&] {
      if (refusals > 0) {
        --refusals;
        b.stop.set();  // as the bootstrap does after reporting a failed connection
        return;
      }
      b.db.open(proxied);
    });
    b.lbuynum.setText(QStringLiteral("1"));
    b.slid_hide.setText(QString::number(keywordId(ado)));
    // Turns a balance into the expected end: balance 60 means 2 purchases, giving today + 70;
    // balance 100 means none, leaving the seeded end yesterday.
    auto endAfter = [&](double balanceNow) {
      const qint64 bought = qint64(100 - balanceNow) / 20;
      return bought == 0 ? today.addDays(-1) : today.addDays(bought * 35);
    };

    // Only the purchase's own COMMIT is cut, and exactly once, as proxy.cuts() confirms.
    proxy.cutNextCommit(testsupport::CommitCutProxy::Cut(cut));
    QString id;
    {
      common::dialogs::DialogCapture capture;
      capture.answers << true;
      b.lbuykey.click();
      QCOMPARE(proxy.cuts(), 1);
      QCOMPARE(capture.messages.size(), 1);
      QVERIFY2(capture.messages.first().startsWith(told), qPrintable(capture.messages.first()));
      const QList<account::purchase::Order> kept = b.kept();
      if (lookupFirstFails) {
        // Kept with its identifier (named to the user) and its server transaction.
        QCOMPARE(kept.size(), 1);
        // The identifier named to the user is kept, so the second press can be checked against it.
        id = kept.first().transactionId;
        QVERIFY(capture.messages.first().contains(id));
        QVERIFY(!kept.first().serverTransaction.isEmpty());
      } else {
        // Once the outcome was learnt, nothing stays kept.
        QCOMPARE(kept.size(), 0);
      }
    }
    // The commit has ended on the server by now, whatever the client knew.
    QTRY_COMPARE_WITH_TIMEOUT(balanceOf(ado), balanceAfterFirst, 10000);
    // One record per purchase: (100 − 80) / 20 = 1.
    QCOMPARE(purchasesIn(ado), (100 - balanceAfterFirst) / 20);
    QCOMPARE(keywordEnd(ado), endAfter(balanceAfterFirst));

    {
      common::dialogs::DialogCapture capture;
      capture.answers << true;
      // The second press first settles anything kept and only buys when nothing was kept.
      b.lbuykey.click();
      QCOMPARE(capture.messages.size(), 1);
      QVERIFY2(capture.messages.first().startsWith(toldSecond),
               qPrintable(capture.messages.first()));
      if (!id.isEmpty()) QVERIFY(capture.messages.first().contains(id));
    }
    // Whatever was kept has been settled by the second press.
    QCOMPARE(b.kept().size(), 0);
    QCOMPARE(balanceOf(ado), balanceAfterSecond);
    // The balance widget shows the final stored balance in the module's decimal text form.
    QCOMPARE(b.balance.text(), account::moneytext::decimal(balanceAfterSecond));
    QCOMPARE(purchasesIn(ado), (100 - balanceAfterSecond) / 20);
    QCOMPARE(keywordEnd(ado), endAfter(balanceAfterSecond));
    // Each purchase of 20 pays 2, so the promoter's total is (100 − balance) / 20 × 2 = (100 −
    // balance) / 10; at 60 that is 4.
    QCOMPARE(number(ado, QStringLiteral(
                             "select lmoneyfromall from luser_domain where lcode_disc='p100'")),
             (100 - balanceAfterSecond) / 10);
  }

  void cutWhileCommitting_data() {
    QTest::addColumn<int>("commitDelayMs");
    // Delays of 0, 100 and 500 ms shift where the cut lands relative to the server's commit.
    for (const int delay : {0, 100, 500}) QTest::addRow("commit %d ms", delay) << delay;
  }
  // The connection drops the moment the COMMIT has gone out, its commit slowed on the server:
  // the user is told only what the database holds (stored: 购买成功; not: the error), nothing is
  // left kept, and a purchase stored is never told as failed.
  void cutWhileCommitting() {
    QFETCH(int, commitDelayMs);
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    seed(ado, 100, QStringLiteral("20"), QDate::currentDate().addDays(-1));
    QCOMPARE(testsupport::slowCommits(ado, QStringLiteral("lrecord"), commitDelayMs), QString());
    const auto target = connectionTargetFor(ado, nullptr);
    QVERIFY(target);
    testsupport::CommitCutProxy proxy(quint16(target->port));
    const QString proxied = proxy.through(ado);
    PurchaseBench b(proxied);
    // Reconnection always succeeds here, so each outcome can be learnt after the cut.
    b.db.setConnector([&] { b.db.open(proxied); });
    b.lbuynum.setText(QStringLiteral("1"));
    b.slid_hide.setText(QString::number(keywordId(ado)));
    int stored = 0;
    const int rounds = 3;
    for (int i = 0; i < rounds; ++i) {
      const double before = balanceOf(ado);
      // Each round cuts while the commit runs; whether it stored is read from the balance
      // afterwards.
      proxy.cutNextCommit(testsupport::CommitCutProxy::Cut::Running);
      common::dialogs::DialogCapture capture;
      capture.answers << true;
      b.lbuykey.click();
      QCOMPARE(proxy.cuts(), i + 1);
      QCOMPARE(capture.messages.size(), 1);
      // A lower balance means the round's commit was stored, and the message must then be 购买成功.
      const bool charged = balanceOf(ado) < before;
      stored += charged ? 1 : 0;
      if (charged)
        QCOMPARE(capture.messages.first(), QStringLiteral("购买成功"));
      else
        QVERIFY2(
            capture.messages.first().startsWith(QStringLiteral("关键词购买有错误发生，请重试：")),
            qPrintable(capture.messages.first()));
      // No round leaves anything kept, since each reconnection finds the outcome.
      QCOMPARE(b.kept().size(), 0);
    }
    // Records and balance agree with the count of charged rounds: 100 − 20 × stored.
    QCOMPARE(purchasesIn(ado), double(stored));
    QCOMPARE(balanceOf(ado), 100.0 - 20 * stored);
    // Logs how the cuts split between stored and rolled back; either split passes.
    qInfo() << rounds << "commits cut while running" << commitDelayMs << "ms:" << stored
            << "stored and told so," << rounds - stored << "rolled back and told so";
  }

  // A purchase kept from an earlier run whose outcome the client never learnt (its answer lost,
  // the client killed): the next sign-in looks it up and tells the user, whether it was stored or
  // not, and a press while it cannot be looked up asks about it instead of buying again.
  void keptPurchaseSettled_data() {
    QTest::addColumn<bool>("committed");
    QTest::newRow("stored") << true;
    QTest::newRow("never committed") << false;
  }
  // The connector refuses once, so the first press cannot reach the server.
  void keptPurchaseSettled() {
    QFETCH(bool, committed);
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    seed(ado, 100, QStringLiteral("20"), QDate::currentDate().addDays(-1));
    PurchaseBench b(ado);
    int refusals = 1;
    b.db.setConnector([&] {
      if (refusals > 0) {
        --refusals;
        b.stop.set();
        return;
      }
      b.db.open(ado);
    });
    // The earlier run: a purchase that committed (or not) and was kept, its answer never heard.
    account::purchase::Order order{
        kBuyer, keywordId(ado), 1, 20, QDate::currentDate(), account::purchase::newTransactionId(),
        {}};
    // Kept before the purchase is run, as it would have been before its COMMIT.
    QVERIFY(KeptPurchases(b.keptPath()).keep(order, nullptr));
    // The committed row buys the order on a separate connection, with the same identifier, so its
    // record exists.
    if (committed) {
      StopFlag stop;
      ServiceDatabase earlier(stop);
      openAs(earlier, ado, kBuyer);
      QCOMPARE(account::purchase::buy(earlier, order).outcome, account::purchase::Outcome::Bought);
    }
    // Closing the bench's connection makes the next press reconnect, which the connector refuses.
    b.db.close();
    b.lbuynum.setText(QStringLiteral("1"));
    b.slid_hide.setText(QString::number(keywordId(ado)));
    {
      // The server cannot be reached: asked about, not bought again.
      common::dialogs::DialogCapture capture;
      // The Yes queued here goes unused, because no question is asked.
      capture.answers << true;
      b.lbuykey.click();
      QCOMPARE(capture.questions.size(), 0);
      QCOMPARE(capture.messages.size(), 1);
      QVERIFY2(capture.messages.first().contains(order.transactionId) &&
                   capture.messages.first().contains(QStringLiteral("结果仍未查明")),
               qPrintable(capture.messages.first()));
      // An unsettled purchase stays kept.
      QCOMPARE(b.kept().size(), 1);
    }
    {
      // The next sign-in finds it out and tells the user.
      common::dialogs::DialogCapture capture;
      // With the refusal used up, settleKept reconnects, looks up the identifier, reports the
      // result and returns true.
      QCOMPARE(b.controller->settleKept(), true);
      QCOMPARE(capture.messages,
               QStringList{
                   (committed ? QStringLiteral("之前结果未知的关键词购买（购买编号：%1）已经成功")
                              : QStringLiteral("之前结果未知的关键词购买（购买编号：%1）没有完成，"
                                               "未扣款"))
                       .arg(order.transactionId)});
      QCOMPARE(b.kept().size(), 0);
    }
    // Committed: one purchase of 20 taken from 100; otherwise nothing was charged.
    QCOMPARE(balanceOf(ado), committed ? 80.0 : 100.0);
    QCOMPARE(purchasesIn(ado), committed ? 1.0 : 0.0);
  }

  void sameIdentifierTwice_data() {
    addBackends();
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
  }
  // Four connections send one purchase with one identifier at once: it is charged once, and the
  // others learn that it was made before, never a raw "duplicate key".
  void sameIdentifierTwice() {
    QFETCH(QString, backend);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    const QDate today = QDate::currentDate();
    seed(ado, 100, QStringLiteral("20"), today.addDays(-1));
    // All four threads send this same order with its one identifier.
    const account::purchase::Order order{
        kBuyer, keywordId(ado), 1, 20, today, account::purchase::newTransactionId(), {}};
    std::atomic<int> bought{0}, before{0}, balanceAsStored{0};
    QStringList errors;
    QMutex errorsLock;
    auto buyer = [&] {
      StopFlag stop;
      ServiceDatabase db(stop);
      openAs(db, ado, kBuyer);
      try {
        const auto r = account::purchase::buy(db, order);
        if (r.outcome == account::purchase::Outcome::Bought) ++bought;
        if (r.outcome == account::purchase::Outcome::AlreadyBought) ++before;
        // Winners and losers alike are told the stored balance of 100 − 20 = 80.
        if (r.balance == 80.0) ++balanceAsStored;
      } catch (const DbError& e) {
        QMutexLocker lock(&errorsLock);
        errors << e.description();
      }
    };
    std::vector<std::unique_ptr<QThread>> threads;
    // Four connections race the same order at once.
    for (int i = 0; i < 4; ++i) threads.emplace_back(QThread::create(buyer));
    for (auto& t : threads) t->start();
    for (auto& t : threads) QVERIFY(t->wait(60000));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QStringLiteral("; "))));
    // One charge; the other three see the identifier already stored and get AlreadyBought instead
    // of an error.
    QCOMPARE(bought.load(), 1);
    QCOMPARE(before.load(), 3);
    QCOMPARE(balanceAsStored.load(), 4);  // each is told the balance as it stands
    QCOMPARE(balanceOf(ado), 80.0);
    QCOMPARE(purchasesIn(ado), 1.0);
    // One purchase of a single month from an end that was yesterday: today + 35.
    QCOMPARE(keywordEnd(ado), today.addDays(35));
  }
};

// QTEST_MAIN and not the GUI-less form, because the bench creates real widgets and nothingWritten
// shows a window.
QTEST_MAIN(PurchaseTest)
#include "tst_purchase.moc"
