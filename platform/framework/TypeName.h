#ifndef PLATFORM_FRAMEWORK_TYPENAME_H
#define PLATFORM_FRAMEWORK_TYPENAME_H

// Readable C++ type names for messages.

#include <string>
#include <typeinfo>

namespace edm {
  std::string demangle(const char* mangled);
  template <typename T>
  std::string typeName() {
    return demangle(typeid(T).name());
  }
}  // namespace edm

#endif
