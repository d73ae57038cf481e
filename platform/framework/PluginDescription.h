#ifndef PLATFORM_FRAMEWORK_PLUGINDESCRIPTION_H
#define PLATFORM_FRAMEWORK_PLUGINDESCRIPTION_H

// Parameter descriptions of plug-ins, created by name from a description factory registered beside
// the plug-in's own maker: the adaptor for plug-in type T of interface B returns a fresh
// description filled by the static `T::fillPSetDescription`.

#include "platform/framework/ParameterSetDescription.h"

namespace edm {

  template <typename Base>
  class PluginDescriptionAdaptorBase {
  public:
    virtual ~PluginDescriptionAdaptorBase() = default;
    virtual ParameterSetDescription description() const = 0;
  };

  template <typename Base, typename T>
  class PluginDescriptionAdaptor : public PluginDescriptionAdaptorBase<Base> {
  public:
    ParameterSetDescription description() const final {
      ParameterSetDescription desc;
      T::fillPSetDescription(desc);
      return desc;
    }
  };

}  // namespace edm

#endif
