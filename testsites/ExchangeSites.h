#pragma once

#include <QString>

#include "testsites/SiteServer.h"

// What the optimisation run reaches besides the engines: the keywords' target sites and the
// address-echo page.
namespace testsites {

// Target sites on any host under ".site.localhost" (www.shop-a.site.localhost:PORT):
//   /          a small page naming its host
//   /storm...  a page that opens a new window every 150 ms, for ever
//   /never...  never answers
// Every other path answers like "/".
void registerTargetSites(SiteServer& server);
// "http://www.NAME.site.localhost:PORT/".
QString targetSiteUrl(const QString& name, quint16 port, const QString& path = QStringLiteral("/"));

// The address-echo page on any host (Qt Network reaches 127.0.0.1 only):
//   /ip.php          the bare address text "127.0.0.1"
//   /ip-other.php    "203.0.113.7", another machine
//   /ip-fail.php     status 500
//   /ip-garbage.php  an HTML page instead of an address
//   /ip-silent.php   never answers
void registerEchoPage(SiteServer& server);

}  // namespace testsites
