#pragma once

#include "common/StatusBox.h"

// What the bootstrap borrows from the window that asked for the connection: the chosen network
// line (0 "电信用户", 1 "网通用户") and a status panel painted while the request runs.
class BootstrapHost {
 public:
  virtual ~BootstrapHost() = default;
  virtual int networkLine() const = 0;
  virtual StatusBox& statusPanel() = 0;
};
