/*
 * Runs the account sign-up against the service database. run normalises the input, applies the
 * sign-up rules, looks up duplicate names or e-mails and the promoter's account, gets a fresh code
 * from MakeIdentificationCode, and inserts the account in a transaction. Both functions clear the
 * database's stop flag on entry. run reports every result through message dialogs and returns an
 * Outcome carrying the normalised input, whether an account was made, and where the focus should
 * go.
 */
#include "startup/SignUp.h"

#include <QRandomGenerator>

#include "common/PasswordDigest.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "database/CommitFate.h"
#include "database/ServiceDatabase.h"
#include "database/Transaction.h"
#include "startup/SignUpStatements.h"

namespace startup::signup {
namespace {

const QString kBrokenPackage =
    QStringLiteral("此软件包已损坏,无法注册新用户，请重新下载或从官网下载");

const QString kNotStored = QStringLiteral(
    "新用户注册未能完成：服务没有保存此帐号，用户名或电子信箱可能刚被他人注册，请重试");

// bounded excludes its upper end, so draws run from 1 to 9999.
int randomDraw() {
  return QRandomGenerator::global()->bounded(1, 10000);
}

void closeRecordsets(ServiceDatabase& db) {
  if (db.rsmain.isOpen()) db.rsmain.close();
  if (db.rslist.isOpen()) db.rslist.close();
}

}  // namespace

// For example, prefix "s" at 09:05:07 gives "s090507", and a draw of 42 then makes the code
// "s09050742".
QString codeStem(const QString& prefix, const QTime& time) {
  return prefix + time.toString(QStringLiteral("HHmmss"));
}

QString prefixLetter(const QString& setting) {
  const QString trimmed = setting.trimmed().toLower();
  // Only an ASCII letter counts after lower-casing. An empty setting, or one that starts with a
  // digit or any other character, gives "s".
  if (!trimmed.isEmpty() && trimmed[0] >= QLatin1Char('a') && trimmed[0] <= QLatin1Char('z'))
    return trimmed.left(1);
  return QStringLiteral("s");
}

QString MakeIdentificationCode(ServiceDatabase& db, const QString& prefix, const QTime& now,
                               const std::function<int()>& draw) {
  StopFlag& stop = db.stopFlag();
  // The flag is cleared first so that one left set by an earlier operation does not end the draws
  // before they start.
  stop.clear();
  QString result;
  try {
    const QString stem = codeStem(prefix, now);
    if (!db.isOpen()) db.EnsureConnected();
    if (!stop.isSet()) {
      for (int attempt = 0; attempt < kMaxCodeDraws && !stop.isSet(); ++attempt) {
        if (attempt > 0) common::wait::yield();
        const int n = draw ? draw() : randomDraw();
        const QString candidate = stem + QString::number(n);
        // A failed lookup stops the search. result then stays empty and falls to the check below.
        if (!db.query(db.rslist, signupsql::accountByCode(candidate))) break;
        if (db.rslist.recordCount() == 0) {
          result = candidate;
          break;
        }
      }
    }
    // Every candidate is longer than the six-digit time, so this check catches only an empty
    // result. The message is shown only when nothing has set the stop flag yet, and setting the
    // flag marks the failure as reported.
    if (result.size() < 2) {
      result.clear();
      if (!stop.isSet()) {
        stop.set();
        common::dialogs::showMessage(QStringLiteral("识别码生成出错，请联系管理员"));
      }
    }
  } catch (const DbError& e) {
    result.clear();
    common::dialogs::showMessage(QStringLiteral("识别码生成过程有错误发生，请联系管理员：") +
                                 e.description());
  }
  if (db.rslist.isOpen()) db.rslist.close();
  return result;
}

Outcome run(ServiceDatabase& db, const Input& input, const QString& promoterCode,
            const QString& prefix, const std::function<int()>& draw) {
  StopFlag& stop = db.stopFlag();
  stop.clear();
  Outcome out;
  out.normalised = {
      startup::signuprules::normalise(input.name), startup::signuprules::normalise(input.password),
      startup::signuprules::normalise(input.repeat), startup::signuprules::normalise(input.email)};
  const Input& in = out.normalised;

  // false: a lost connection or a failed code search ended it; they have reported already.
  auto body = [&]() -> bool {
    QString why;
    const auto digest = common::passworddigest::digest(in.password, &why);
    // A digest failure is thrown as a DbError, so the outer handler reports it the same way as a
    // database error.
    if (!digest) throw DbError(why);

    const auto refusals =
        startup::signuprules::signUpRefusals(in.name, in.password, in.repeat, in.email);
    // Every refusal is shown in turn, and the focus ends on the field of the last one.
    for (const auto& r : refusals) {
      common::dialogs::showMessage(r.message);
      out.focus = r.focus;
    }
    if (!refusals.isEmpty()) return true;

    if (!db.query(db.rsmain, signupsql::duplicates(in.name, in.email))) return false;
    if (db.rsmain.recordCount() > 0) {
      db.rsmain.moveFirst();
      // Only the first matching row is examined: if its e-mail equals the input the e-mail is
      // reported, otherwise the name is.
      if (db.rsmain.text(QStringLiteral("lemail")) == in.email) {
        common::dialogs::showMessage(QStringLiteral("电子信箱") + in.email +
                                     QStringLiteral("已存在"));
        out.focus = startup::signuprules::Field::Email;
      } else {
        common::dialogs::showMessage(QStringLiteral("用户名") + in.name + QStringLiteral("已存在"));
        out.focus = startup::signuprules::Field::Name;
      }
      return true;
    }

    const QString promoter = promoterCode.trimmed();
    // The promoter code must match exactly one account. A code shorter than two characters, or one
    // that matches no account or several, is reported as a broken package.
    if (promoter.size() < 2) {
      common::dialogs::showMessage(kBrokenPackage);
      return true;
    }
    if (!db.query(db.rslist, signupsql::accountByCode(promoter))) return false;
    if (db.rslist.recordCount() != 1) {
      common::dialogs::showMessage(kBrokenPackage);
      return true;
    }

    const QString code = MakeIdentificationCode(db, prefix, QTime::currentTime(), draw);
    // An empty code means MakeIdentificationCode has already set the flag or shown its message, so
    // run shows nothing more.
    if (stop.isSet() || code.size() < 2) return false;

    if (!db.isOpen()) {
      db.EnsureConnected();
      if (stop.isSet()) return false;
    }
    // In a transaction whose id is known before its COMMIT: an answer lost with the connection
    // is found out (the account stored or not) before the user is told anything.
    int stored = 0;
    QString serverTransaction;
    bool commitSent = false;
    try {
      Transaction allOrNothing(db);
      // Only an insert result of exactly 1 reaches the commit. Any other value skips it and falls
      // to the kNotStored message below.
      stored =
          db.execute(signupsql::insertAccount(code, in.name, *digest, in.email, promoter), false);
      if (stored == 1) {
        // The transaction id is read before the commit is sent, so it is already known if the
        // connection drops during the commit.
        serverTransaction = db.transactionId();
        commitSent = true;
        allOrNothing.commit();
      }
    } catch (const DbError&) {
      // An error raised before the commit was sent goes to the outer handler. Only an error during
      // or after the commit leads to asking whether the account was stored.
      if (!commitSent) throw;
      // The check looks up the new code. Exactly one matching account means Stored, none or
      // several mean NotStored, and a failed or throwing lookup means Unknown.
      const auto fate = database::commitfate::ask(db, serverTransaction, [&] {
        try {
          if (!db.query(db.rslist, signupsql::accountByCode(code)))
            return database::commitfate::Fate::Unknown;
          return db.rslist.recordCount() == 1 ? database::commitfate::Fate::Stored
                                              : database::commitfate::Fate::NotStored;
        } catch (const DbError&) {
          return database::commitfate::Fate::Unknown;
        }
      });
      // NotStored rethrows the original error to get the general message. Stored falls through,
      // with stored already 1, to the success message.
      if (fate == database::commitfate::Fate::NotStored) throw;
      if (fate == database::commitfate::Fate::Unknown) {
        common::dialogs::showMessage(
            QStringLiteral("新用户注册结果未知（识别码：%1）：与数据库的连接在确认注册时中断。请勿"
                           "重复注册，稍后以该用户名登录即可知道是否已注册成功。")
                .arg(code));
        return true;
      }
    }
    if (stored != 1) {
      // The guarded service stores nothing when the name, e-mail or code was taken meanwhile.
      common::dialogs::showMessage(kNotStored);
      return true;
    }
    common::dialogs::showMessage(QStringLiteral("新用户注册成功"));
    out.created = true;
    return true;
  };

  try {
    if (!body()) return out;
  } catch (const DbError& e) {
    common::dialogs::showMessage(QStringLiteral("新用户注册有错误发生，请联系管理员：") +
                                 e.description());
  }
  // This point is reached after success, a refusal or a reported error. When body returns false,
  // run returns earlier and leaves the flag and the recordsets as they were.
  stop.set();
  closeRecordsets(db);
  return out;
}

}  // namespace startup::signup
