#pragma once

#include <QString>
#include <QStringList>

class ClientSettings;

// The engines offered for a keyword, as the editors show them, read from the engine table
// (web/Engines.h). The engine of a stored keyword is told from its base address, not its name.
namespace mainwindow::engines {

// "谷歌", "百度", "搜狗", in list order.
QStringList engineNames();

// Base addresses offered for a display name, in list order (Google: the Hong Kong host, then the
// French one); empty for any other name. Hosts come from client.ini (google_url, google_fr_url,
// baidu_url, sogou_url).
QStringList engineAddresses(const QString& engineName, const ClientSettings& settings);
QStringList engineAddresses(const QString& engineName);

// The keyword as it goes into a results address: UTF-8, every character but letters, digits and
// "-._~" percent-encoded (space, "+", "&", "#", "%", "?", "=", "/" included), as a form sends it.
QString encodeKeyword(const QString& keyword);

// The address of results page p for the keyword (encoded by encodeKeyword); empty for a base
// address of no known engine.
//   Google: base/search?q=KW&start=(p-1)*10   Baidu: base/s?wd=KW&pn=(p-1)*10&usm=2
//   Sogou:  base/web?query=KW&page=p
QString resultsAddress(const QString& base, const QString& keyword, int page);

}  // namespace mainwindow::engines
