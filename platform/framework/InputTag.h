#ifndef PLATFORM_FRAMEWORK_INPUTTAG_H
#define PLATFORM_FRAMEWORK_INPUTTAG_H

// Names an event product: module label, instance label and (optionally) process name.
// Written in configurations as "label", "label:instance" or "label:instance:process".

#include <ostream>
#include <string>

namespace edm {

  class InputTag {
  public:
    InputTag() = default;
    InputTag(std::string label, std::string instance, std::string process = "")
        : label_(std::move(label)), instance_(std::move(instance)), process_(std::move(process)) {}
    // Parses "label[:instance[:process]]"; more than two colons is a configuration error.
    explicit InputTag(const std::string& encoded);
    InputTag(const char* encoded) : InputTag(std::string(encoded)) {}

    const std::string& label() const { return label_; }
    const std::string& instance() const { return instance_; }
    const std::string& process() const { return process_; }
    // The configuration form, with trailing empty fields left out.
    std::string encode() const;

    bool operator==(const InputTag&) const = default;

  private:
    std::string label_, instance_, process_;
  };

  inline std::ostream& operator<<(std::ostream& os, const InputTag& t) { return os << t.encode(); }

  // Names an event-setup product: the producing module's label and the product label.
  // Written as "module:data"; a string without a colon is the product label alone.
  class ESInputTag {
  public:
    ESInputTag() = default;
    ESInputTag(std::string module, std::string data) : module_(std::move(module)), data_(std::move(data)) {}
    explicit ESInputTag(const std::string& encoded);

    const std::string& module() const { return module_; }
    const std::string& data() const { return data_; }
    std::string encode() const { return module_ + ":" + data_; }
    bool operator==(const ESInputTag&) const = default;

  private:
    std::string module_, data_;
  };

}  // namespace edm

#endif
