// The input-trust log: the first answer of the process is logged, after that only changes, however many
// threads ask.
#pragma once

#include <atomic>

namespace pelliquart::automation {

class TrustLog {
  public:
    void record(bool trusted);

  private:
    std::atomic<bool> last_{false};
    std::atomic<bool> logged_once_{false};
};

// The process's one trust log; every trust query passes its answer here.
void log_accessibility_trust_change(bool trusted);

}  // namespace pelliquart::automation
