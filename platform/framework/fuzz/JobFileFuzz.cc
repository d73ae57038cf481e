// Fuzz target: job-file text. Every input must give a parameter set or a vyr::Exception (a
// configuration error naming the file); anything else (a crash, another exception, a hang) is a
// fault. A few getters of each type run over the top-level entries too.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/framework/Exception.h"
#include "platform/framework/ParameterSet.h"

namespace {
  template <typename T>
  void tryGet(const edm::ParameterSet& p, const std::string& name) {
    try {
      (void)p.getParameter<T>(name);
    } catch (const vyr::Exception&) {
    }
  }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const edm::ParameterSet p = edm::ParameterSet::fromJsonText(text, "fuzz.json", "/nonexistent");
    for (const auto& name : p.getParameterNames()) {
      tryGet<int>(p, name);
      tryGet<unsigned>(p, name);
      tryGet<unsigned long long>(p, name);
      tryGet<long long>(p, name);
      tryGet<double>(p, name);
      tryGet<std::string>(p, name);
      tryGet<std::vector<unsigned>>(p, name);
      tryGet<std::vector<double>>(p, name);
      tryGet<edm::InputTag>(p, name);
      tryGet<edm::ParameterSet>(p, name);
      tryGet<std::vector<edm::ParameterSet>>(p, name);
    }
  } catch (const vyr::Exception&) {
  }
  return 0;
}
