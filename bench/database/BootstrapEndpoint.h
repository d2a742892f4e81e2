#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "testsites/SiteServer.h"

class ServiceDatabase;

// The connection bootstrap for the simulated clients: an endpoint on loopback that answers the
// client's form request with a connection string, as the service's does, and the client's side
// of it (the request, the answer's line, the open). Each reconnection pays that round trip, as
// the client's does.
namespace scalebench {

class BootstrapEndpoint {
 public:
  // connection: the string handed out for both network lines.
  explicit BootstrapEndpoint(const QString& connection);
  QString url() const;
  int requests() const { return *requests_; }

 private:
  static inline const QString kPath = QStringLiteral("/geturl/dataurl.php");
  std::shared_ptr<std::atomic<int>> requests_ = std::make_shared<std::atomic<int>>(0);
  testsites::SiteServer server_;
};

// Opens db as the client's bootstrap does on the first network line: the form request to url,
// the connection string its answer carries, then the open. Throws DbError with the reason (the
// stop flag ends the request).
void openThroughBootstrap(ServiceDatabase& db, const QString& url);

}  // namespace scalebench
