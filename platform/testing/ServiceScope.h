#ifndef PLATFORM_TESTING_SERVICESCOPE_H
#define PLATFORM_TESTING_SERVICESCOPE_H

// Installs services for the lifetime of the scope, for tests that run modules without a job.
//
//   edm::test::ServiceScope scope;
//   auto& files = scope.add(std::make_shared<TFileService>(config));

#include <memory>
#include <vector>

#include "platform/framework/Service.h"

namespace edm::test {

  class ServiceScope {
  public:
    ServiceScope() = default;
    ~ServiceScope() {
      for (const auto& s : added_)
        ServiceRegistry::instance().remove(s.get());
    }
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;

    template <typename T>
    T& add(std::shared_ptr<T> s) {
      ServiceRegistry::instance().add(s);
      added_.push_back(s);
      return *s;
    }

  private:
    std::vector<std::shared_ptr<ServiceBase>> added_;
  };

}  // namespace edm::test

#endif
