#ifndef PLATFORM_FRAMEWORK_ESPRODUCER_H
#define PLATFORM_FRAMEWORK_ESPRODUCER_H

// Base of event-setup producers. The constructor declares what the producer makes:
//
//   class MyGeometryESProducer : public edm::ESProducer {
//   public:
//     explicit MyGeometryESProducer(const edm::ParameterSet& p) {
//       setWhatProduced(this, &MyGeometryESProducer::produce, "VexelEESensitive");
//     }
//     std::unique_ptr<VexelGeometry> produce(const IdealGeometryRecord&);
//   };
//   EDM_REGISTER_ES_PRODUCER(MyGeometryESProducer);
//
// A product is made the first time somebody asks for it (so producers may read each other's
// products through the record), once for the whole job, and is shared by all streams. Jobs list
// their producers in "eventSetup": label -> parameter set with "@type".

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"

namespace edm {

  class ESProducer {
  public:
    virtual ~ESProducer();

    struct Declaration {
      std::type_index record, type;
      std::string recordName, typeName, label;
      EventSetupImpl::Maker maker;
    };
    const std::vector<Declaration>& declarations() const { return declarations_; }

  protected:
    template <typename P, typename T, typename R>
    void setWhatProduced(P* self, std::unique_ptr<T> (P::*method)(const R&), const std::string& label = "") {
      declare<T, R>(label, [self, method](const R& r) { return std::shared_ptr<const T>((self->*method)(r)); });
    }
    template <typename P, typename T, typename R>
    void setWhatProduced(P* self, std::shared_ptr<T> (P::*method)(const R&), const std::string& label = "") {
      declare<T, R>(label, [self, method](const R& r) { return std::shared_ptr<const T>((self->*method)(r)); });
    }

  private:
    template <typename T, typename R, typename F>
    void declare(const std::string& label, F f) {
      declarations_.push_back(
          {typeid(R), typeid(T), typeName<R>(), typeName<T>(), label, [f](const EventSetupImpl& impl) {
             R record;
             record.setImpl(&impl);
             return std::shared_ptr<const void>(f(record));
           }});
    }
    std::vector<Declaration> declarations_;
  };

  using ESProducerFactory = edmplugin::PluginFactory<ESProducer*(const ParameterSet&)>;

}  // namespace edm

EDM_DECLARE_PLUGIN_FACTORY(edm::ESProducerFactory);

#define EDM_REGISTER_ES_PRODUCER(TYPE) EDM_REGISTER_PLUGIN(edm::ESProducerFactory, TYPE, #TYPE)

#endif
