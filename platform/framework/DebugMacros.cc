/*
 * Keeps one process-wide debug level in a relaxed atomic, which orders no other memory accesses.
 */
#include "platform/framework/DebugMacros.h"

#include <atomic>

namespace edm {

  namespace {
    std::atomic<int> gDebugLevel{0};
  }

  int debugit() { return gDebugLevel.load(std::memory_order_relaxed); }
  void setDebugLevel(int level) { gDebugLevel.store(level, std::memory_order_relaxed); }

}  // namespace edm
