#ifndef PLATFORM_FRAMEWORK_PARAMETERSETDESCRIPTION_H
#define PLATFORM_FRAMEWORK_PARAMETERSETDESCRIPTION_H

// Descriptions of what a module accepts: parameter names with their default values. A module
// may fill them in a static `fillDescriptions(edm::ConfigurationDescriptions&)`; without one it
// gets the default description, which accepts anything. `ptomaine --describe TYPE` prints them.

#include <string>
#include <utility>
#include <vector>

#include "platform/framework/ParameterSet.h"

namespace edm {

  class ParameterSetDescription {
  public:
    template <typename T>
    ParameterSetDescription& add(const std::string& name, const T& defaultValue) {
      defaults_.addParameter<T>(name, defaultValue);
      return *this;
    }
    ParameterSetDescription& add(const std::string& name, const ParameterSetDescription& nested) {
      defaults_.addParameter<ParameterSet>(name, nested.defaults());
      return *this;
    }
    template <typename T>
    ParameterSetDescription& addUntracked(const std::string& name, const T& defaultValue) {
      return add<T>(name, defaultValue);
    }
    template <typename T>
    ParameterSetDescription& addOptional(const std::string& name) {
      optional_.push_back(name);
      return *this;
    }
    void setUnknown() { unknown_ = true; }
    void setAllowAnything() { unknown_ = true; }
    bool isUnknown() const { return unknown_; }
    // The parameter set of all defaults.
    const ParameterSet& defaults() const { return defaults_; }
    const std::vector<std::string>& optionalNames() const { return optional_; }

  private:
    ParameterSet defaults_;
    std::vector<std::string> optional_;
    bool unknown_ = false;
  };

  class ConfigurationDescriptions {
  public:
    void add(const std::string& label, ParameterSetDescription d) { described_.emplace_back(label, std::move(d)); }
    void addDefault(ParameterSetDescription d) { described_.emplace_back("", std::move(d)); }
    void addWithDefaultLabel(ParameterSetDescription d) { addDefault(std::move(d)); }
    const std::vector<std::pair<std::string, ParameterSetDescription>>& descriptions() const { return described_; }

  private:
    std::vector<std::pair<std::string, ParameterSetDescription>> described_;
  };

}  // namespace edm

#endif
