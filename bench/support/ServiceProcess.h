#pragma once

#include <QProcess>
#include <QString>

// seo-service as a child process on a free loopback port with a freshly seeded database: a
// SQLite file in a folder, or a new database on the PostgreSQL server named by SEO_PG_HOST,
// SEO_PG_PORT and SEO_PG_USER (the throwaway cluster of scripts/pg-cluster.sh).
namespace bench {

class ServiceProcess {
 public:
  ServiceProcess() = default;
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // backend: "sqlite" or "postgres"; more: further options (such as --guarded). False with why
  // set when it did not come up.
  bool start(const QString& backend, const QString& folder, QString* why,
             const QStringList& more = {});
  void stop();

  quint16 port() const { return port_; }
  QString endpoint() const;

  // The seo-service binary: SEO_SERVICE_BIN, else the one built beside the benchmark.
  static QString binary();
  static bool postgresConfigured();

 private:
  QProcess process_;
  quint16 port_ = 0;
};

}  // namespace bench
