#ifndef PLATFORM_FRAMEWORK_SERVICE_H
#define PLATFORM_FRAMEWORK_SERVICE_H

// Services: job-wide objects reached from anywhere by type.
//
//   edm::Service<edm::RandomNumberGenerator> rng;
//   CLHEP::HepRandomEngine& engine = rng->getEngine(event.streamID());
//
// The job's "services" block names them: name -> parameter set ("@type" defaults to the name).
// A service registers itself with EDM_REGISTER_SERVICE(Type). Using a service the job does not
// have throws, naming it.

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/framework/TypeName.h"

namespace edm {

  class ServiceBase {
  public:
    virtual ~ServiceBase();
    // Called once the job knows its streams and modules, before any module is constructed.
    virtual void preallocate(unsigned /*streams*/, unsigned /*modules*/) {}
    virtual void postBeginJob() {}
    // A run is about to begin (before any module sees it).
    virtual void preBeginRun(unsigned /*run*/) {}
    // The job ended normally (after every module's endJob).
    virtual void postEndJob() {}
    // The job is ending on an error: nothing should be left looking complete.
    virtual void jobFailed() {}
  };

  class ServiceRegistry {
  public:
    static ServiceRegistry& instance();
    void add(std::shared_ptr<ServiceBase> s);
    void remove(const ServiceBase* s);
    void clear();
    std::vector<std::shared_ptr<ServiceBase>> services() const;

    template <typename T>
    T* find() const {
      std::shared_lock lock(mutex_);
      for (const auto& s : services_)
        if (auto* t = dynamic_cast<T*>(s.get()))
          return t;
      return nullptr;
    }

  private:
    mutable std::shared_mutex mutex_;
    std::vector<std::shared_ptr<ServiceBase>> services_;
  };

  template <typename T>
  class Service {
  public:
    Service() : service_(ServiceRegistry::instance().find<T>()) {}
    bool isAvailable() const { return service_ != nullptr; }
    T* operator->() const { return &**this; }
    T& operator*() const {
      if (!service_)
        throw Exception(errors::NotFound)
            << "service " << typeName<T>() << " is not available: add it to the job's \"services\"";
      return *service_;
    }

  private:
    T* service_;
  };

  using ServiceFactory = edmplugin::PluginFactory<ServiceBase*(const ParameterSet&)>;

}  // namespace edm

EDM_DECLARE_PLUGIN_FACTORY(edm::ServiceFactory);

#define EDM_REGISTER_SERVICE(TYPE) EDM_REGISTER_PLUGIN(edm::ServiceFactory, TYPE, #TYPE)

#endif
