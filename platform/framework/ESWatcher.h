#ifndef PLATFORM_FRAMEWORK_ESWATCHER_H
#define PLATFORM_FRAMEWORK_ESWATCHER_H

// Tells whether an event-setup record changed since the last check: check() is true when the
// record's cache identifier differs from the one stored at the last change (0 at first, so the
// first check is always true).
//
//   edm::ESWatcher<PDTRecord> pdtWatcher_;
//   if (pdtWatcher_.check(setup)) { ...refetch... }

#include "platform/framework/EventSetup.h"

namespace edm {

  template <typename R>
  class ESWatcher {
  public:
    bool check(const EventSetup& setup) {
      const unsigned long long id = setup.get<R>().cacheIdentifier();
      if (id == cacheIdentifier_)
        return false;
      cacheIdentifier_ = id;
      return true;
    }
    unsigned long long cacheIdentifier() const { return cacheIdentifier_; }

  private:
    unsigned long long cacheIdentifier_ = 0;
  };

}  // namespace edm

#endif
