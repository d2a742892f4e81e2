#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "service/ServiceSetup.h"

// Which node of a high-availability pair takes writes, asked of the nodes themselves the way
// clients ask (a login with read-write targeting, which a standby refuses), so the poolers and the
// clients that go straight to the nodes always agree. A node counts as primary only once it has
// been promoted, not when the monitor has merely decided so.
namespace service {

// The first node that takes a read-write login; nothing when none does (a failover under way).
std::optional<ServerNode> findPrimary(const SetupOptions& options);

// Asks once a second, on a thread of its own, and calls moved (on that thread) when another node
// has become primary.
class PrimaryFollower {
 public:
  PrimaryFollower() = default;
  ~PrimaryFollower();
  PrimaryFollower(const PrimaryFollower&) = delete;
  PrimaryFollower& operator=(const PrimaryFollower&) = delete;

  void start(const SetupOptions& options, const ServerNode& current,
             std::function<void(const ServerNode&)> moved);
  void stop();

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace service
