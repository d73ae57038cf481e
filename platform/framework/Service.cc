/*
 * Defines the service factory and the job-wide list of services. Changes to the list lock it
 * exclusively and reads share the lock; the order of adding decides which service find() returns
 * when several match.
 */
#include "platform/framework/Service.h"

#include <algorithm>
#include <mutex>

EDM_DEFINE_PLUGIN_FACTORY(edm::ServiceFactory, "ServiceFactory");

namespace edm {

  ServiceBase::~ServiceBase() = default;

  ServiceRegistry& ServiceRegistry::instance() {
    static ServiceRegistry r;
    return r;
  }
  void ServiceRegistry::add(std::shared_ptr<ServiceBase> s) {
    std::unique_lock lock(mutex_);
    services_.push_back(std::move(s));
  }
  void ServiceRegistry::remove(const ServiceBase* s) {
    std::unique_lock lock(mutex_);
    services_.erase(std::remove_if(services_.begin(), services_.end(), [s](const auto& p) { return p.get() == s; }),
                    services_.end());
  }
  void ServiceRegistry::clear() {
    std::unique_lock lock(mutex_);
    services_.clear();
  }
  // Returns a copy, so the caller can run through the services without the lock, and they stay
  // alive meanwhile even if removed.
  std::vector<std::shared_ptr<ServiceBase>> ServiceRegistry::services() const {
    std::shared_lock lock(mutex_);
    return services_;
  }

}  // namespace edm
