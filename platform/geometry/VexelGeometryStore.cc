/*
 * Hands out one detector geometry per path through weak references: it lives while some caller
 * holds it, and a request after that reads the file again, under the lock.
 */
#include "platform/geometry/VexelGeometryStore.h"

#include <map>
#include <mutex>

namespace vexel {
  std::shared_ptr<const VexelDetectorGeometry> sharedDetectorGeometry(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<const VexelDetectorGeometry>> store;
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = store[path];
    auto d = slot.lock();
    if (!d) {
      d = std::make_shared<const VexelDetectorGeometry>(
          std::make_shared<const VexelGeometryDescription>(VexelGeometryDescription::read(path)));
      slot = d;
    }
    return d;
  }
}  // namespace vexel
