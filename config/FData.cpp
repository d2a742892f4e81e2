#include "config/FData.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/Named.h"

FData::FData(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fdata"));
  setWindowTitle(QStringLiteral("fdata"));
  auto* layout = new QVBoxLayout(this);
  for (const char* name : {"lver", "ldownurl", "ldomainurl", "lqqimg", "lqqurl", "ltaobaoimg",
                           "ltaobaourl", "lbuyurl", "llinkurl", "lwhoisurl", "lipurl", "lipmessurl",
                           "lbaktext", "lregtransurl", "lmailurl", "lpaybyalipay"})
    layout->addWidget(addLabel(QString::fromLatin1(name)));
  for (int i = 0; i < 3; ++i) {
    lcndns[i] = addLabel(QStringLiteral("lcndns_%1").arg(i));
    layout->addWidget(lcndns[i]);
  }
  hide();
}

QLabel* FData::addLabel(const QString& name) {
  auto* l = named(new QLabel(this), name);
  l->setTextFormat(Qt::PlainText);
  labels_.insert(name, l);
  return l;
}

QString FData::caption(const QString& name) const {
  const QLabel* l = label(name);
  return l ? l->text() : QString();
}

void FData::showConfig(const ServiceConfig& c) {
  const std::pair<const char*, const QString*> values[] = {{"lver", &c.ver},
                                                           {"ldownurl", &c.downUrl},
                                                           {"ldomainurl", &c.domainUrl},
                                                           {"lqqimg", &c.qqImg},
                                                           {"lqqurl", &c.qqUrl},
                                                           {"ltaobaoimg", &c.taobaoImg},
                                                           {"ltaobaourl", &c.taobaoUrl},
                                                           {"lbuyurl", &c.buyUrl},
                                                           {"llinkurl", &c.linkUrl},
                                                           {"lwhoisurl", &c.whoisUrl},
                                                           {"lipurl", &c.ipUrl},
                                                           {"lipmessurl", &c.ipMessUrl},
                                                           {"lbaktext", &c.bakText},
                                                           {"lregtransurl", &c.regTransUrl},
                                                           {"lmailurl", &c.mailUrl},
                                                           {"lpaybyalipay", &c.payByAlipay},
                                                           {"lcndns_0", &c.cndnsRegUrl},
                                                           {"lcndns_2", &c.cndnsUser}};
  for (const auto& [name, value] : values)
    labels_.value(QString::fromLatin1(name))->setText(*value);
  lcndns[1]->clear();
  hide();
}
