#ifndef PLATFORM_CONDITIONS_PAYLOADPRINTERS_H
#define PLATFORM_CONDITIONS_PAYLOADPRINTERS_H

// Readable dumps of stored payloads by object type, for the database tool. A payload class
// registers its printer beside its definition:
//
//   const bool registered = cond::registerPayloadPrinter<MixingModuleConfig>("MixingModuleConfig");

#include <functional>
#include <sstream>
#include <string>

#include "platform/conditions/ConditionsDatabase.h"
#include "platform/conditions/PayloadSerialization.h"

namespace cond {

  using PayloadPrinter = std::function<std::string(const Payload&)>;

  bool registerPayloadPrinter(const std::string& objectType, PayloadPrinter printer);
  // Null for a type without a printer.
  const PayloadPrinter* findPayloadPrinter(const std::string& objectType);

  // A printer that decodes the payload as T and streams it.
  template <typename T>
  bool registerPayloadPrinter(const std::string& objectType) {
    return registerPayloadPrinter(objectType, [](const Payload& p) {
      auto object = deserialize<T>(p.data, p.streamer, "payload " + p.hash);
      std::ostringstream os;
      os << *object;
      return os.str();
    });
  }

}  // namespace cond

#endif
