#include "config/ConfigLoader.h"

#include "config/ConfigStatements.h"
#include "database/ServiceDatabase.h"

namespace {

// A column copied into a label must hold a value.
QString required(const Recordset& rs, const QString& column) {
  const QVariant v = rs.value(column);
  if (v.isNull()) throw DbError(QStringLiteral("无效使用 Null（%1）").arg(column));
  return rs.text(column);
}

// A column shown as a button's text: NULL shows as no text.
QString optional(const Recordset& rs, const QString& column) {
  return rs.text(column);
}

ServiceConfig readRow(const Recordset& rs) {
  ServiceConfig c;
  c.ver = required(rs, QStringLiteral("lver_seo"));
  c.downUrl = required(rs, QStringLiteral("ldownurl_seo"));
  c.domainUrl = required(rs, QStringLiteral("ldomainurl"));
  c.qqImg = required(rs, QStringLiteral("lqqimg"));
  c.qqUrl = required(rs, QStringLiteral("lqqurl"));
  c.taobaoImg = required(rs, QStringLiteral("ltaobaoimg"));
  c.taobaoUrl = required(rs, QStringLiteral("ltaobaourl"));
  c.buyUrl = required(rs, QStringLiteral("lbuyurl"));
  c.linkUrl = required(rs, QStringLiteral("llinkurl"));
  c.whoisUrl = required(rs, QStringLiteral("lwhoisurl"));
  c.ipUrl = required(rs, QStringLiteral("lipurl"));
  c.ipMessUrl = required(rs, QStringLiteral("lipmessurl"));
  c.bakText = required(rs, QStringLiteral("lbaktext"));
  c.regTransUrl = required(rs, QStringLiteral("lregtransurl"));
  c.mailUrl = required(rs, QStringLiteral("lmailurl"));
  c.payByAlipay = required(rs, QStringLiteral("lpaybyalipay"));
  c.cndnsRegUrl = required(rs, QStringLiteral("lcndnsregurl"));
  c.cndnsPass = required(rs, QStringLiteral("lcndnspass"));
  c.cndnsUser = required(rs, QStringLiteral("lcndnsuser"));
  c.moneyOne = required(rs, QStringLiteral("lmoneyone_seo"));
  c.ip = required(rs, QStringLiteral("lip"));
  c.mail = optional(rs, QStringLiteral("lmail"));
  c.homeUrl = optional(rs, QStringLiteral("lhomeurl"));
  c.qq = optional(rs, QStringLiteral("lqq"));
  c.taobao = optional(rs, QStringLiteral("ltaobao"));
  c.webUrl = optional(rs, QStringLiteral("lweburl_seo"));
  c.bakUser = required(rs, QStringLiteral("lbakuser"));
  c.bakPass = required(rs, QStringLiteral("lbakpass"));
  c.seoList = required(rs, QStringLiteral("lseolist"));
  c.loaded = true;
  return c;
}

}  // namespace

ConfigLoadResult loadServiceConfig(ServiceDatabase& db, ServiceConfig& out,
                                   const QString& supportAddress) {
  StopFlag& stop = db.stopFlag();
  stop.clear();
  ConfigLoadResult result;
  try {
    if (!db.query(db.rsmain, configsql::selectServiceConfig())) {
      result.status = ConfigLoadStatus::NotConnected;
      return result;
    }
    if (db.rsmain.recordCount() < 1) {
      stop.set();
      db.rsmain.close();
      result.status = ConfigLoadStatus::EmptyTable;
      result.message = QStringLiteral("数据库打开出错，请联系管理员") + supportAddress;
      return result;
    }
    db.rsmain.moveFirst();
    ServiceConfig read = readRow(db.rsmain);
    db.rsmain.close();
    out = std::move(read);
    result.status = ConfigLoadStatus::Loaded;
  } catch (const DbError& e) {
    stop.set();
    db.rsmain.close();
    result.status = ConfigLoadStatus::Failed;
    result.message = QStringLiteral("设置数据打开错误，请重试：") + e.description();
  }
  return result;
}
