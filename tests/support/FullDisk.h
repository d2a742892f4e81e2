#pragma once

#include <sys/resource.h>

#include <csignal>

namespace testsupport {

// While it lives, no file of this process can grow beyond limitBytes: the kernel refuses every
// write past it (EFBIG) as it refuses writes to a full disk (ENOSPC), so the code under test
// meets a real failing write, flush and sync. SIGXFSZ is ignored meanwhile, as an application
// that survives a full disk must. Kept in-process rather than in a forked child, because the
// window tests drive real widgets and a browser whose threads and display connection a child
// cannot share; the limit lasts only for the step under test and is lifted afterwards.
class FullDisk {
 public:
  explicit FullDisk(rlim_t limitBytes = 0) {
    valid_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
    if (!valid_) return;
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = limitBytes;
    valid_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FullDisk() {
    if (valid_) ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool isValid() const { return valid_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
  bool valid_ = false;
};

}  // namespace testsupport
