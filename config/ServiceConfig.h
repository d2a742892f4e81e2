#pragma once

#include <QString>
#include <QStringList>
#include <array>

// The service-wide values of the one lconfig_all row, read once per run at sign-in. Every other
// subsystem reads them from here; an empty text means the value was not loaded.
struct ServiceConfig {
  bool loaded = false;

  // Kept on the hidden configuration window (fdata).
  QString ver;          // lver_seo: newest client version, a number
  QString downUrl;      // ldownurl_seo: download page of the newest version
  QString domainUrl;    // ldomainurl
  QString qqImg;        // lqqimg
  QString qqUrl;        // lqqurl
  QString taobaoImg;    // ltaobaoimg
  QString taobaoUrl;    // ltaobaourl
  QString buyUrl;       // lbuyurl
  QString linkUrl;      // llinkurl
  QString whoisUrl;     // lwhoisurl
  QString ipUrl;        // lipurl
  QString ipMessUrl;    // lipmessurl
  QString bakText;      // lbaktext
  QString regTransUrl;  // lregtransurl: password-recovery page
  QString mailUrl;      // lmailurl
  QString payByAlipay;  // lpaybyalipay: online payment page
  QString cndnsRegUrl;  // lcndnsregurl
  QString cndnsPass;    // lcndnspass (a secret: never shown in a control)
  QString cndnsUser;    // lcndnsuser

  // Shown on the main window.
  QString moneyOne;  // lmoneyone_seo: price of one keyword for one month
  QString ip;        // lip: address-echo page
  QString mail;      // lmail: support e-mail address
  QString homeUrl;   // lhomeurl
  QString qq;        // lqq: support instant-messaging number
  QString taobao;    // ltaobao: shop name
  QString webUrl;    // lweburl_seo: web version's address
  QString bakUser;   // lbakuser
  QString bakPass;   // lbakpass (a secret: never shown in a control)
  QString seoList;   // lseolist: addresses joined by "|"
};

// The version label's caption (the version is escaped: it comes from the database).
QString versionMarkup(const QString& ver);
// The caption of the upgrade button lupnew2.
QString upgradeMarkup(const QString& ver);

// Which upgrade buttons the version makes visible (compared as a number).
struct UpgradeButtons {
  bool lupnew = false;
  bool lupnew2 = false;
  bool lupnew3 = false;
};
UpgradeButtons upgradeButtonsFor(const QString& ver);

// lseolist split at "|", empty pieces kept (a trailing "|" gives an empty last item).
QStringList webListItems(const QString& seoList);
