#ifndef PLATFORM_DATAFORMATS_STRINGTOENUMVALUE_H
#define PLATFORM_DATAFORMATS_STRINGTOENUMVALUE_H

// Enumerator names to values, for enumerations that provide a static
// `bool flagFromName(std::string_view, Enum&)` in their owning class (EcalRecHit::Flags).
// A name that is no enumerator throws "BadConfiguration" naming it.

#include <string>
#include <vector>

#include "platform/dataformats/EcalRecHit.h"
#include "platform/framework/Exception.h"

template <typename E>
int StringToEnumValue(const std::string& name);

template <>
inline int StringToEnumValue<EcalRecHit::Flags>(const std::string& name) {
  EcalRecHit::Flags f;
  if (!EcalRecHit::flagFromName(name, f))
    throw vyr::Exception("BadConfiguration") << "\"" << name << "\" is not a flag of EcalRecHit::Flags";
  return int(f);
}

template <typename E>
std::vector<int> StringToEnumValue(const std::vector<std::string>& names) {
  std::vector<int> out;
  for (const auto& n : names)
    out.push_back(StringToEnumValue<E>(n));
  return out;
}

#endif
