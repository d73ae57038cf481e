// Conditions database files and payload bytes from outside: the first byte chooses whether the
// rest is a whole database file (opened, listed and every payload decoded) or the bytes of one
// MixingModuleConfig payload. Every failure must be a vyr::Exception.

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/conditions/ConditionsDatabase.h"
#include "platform/conditions/MixingModuleConfig.h"
#include "platform/conditions/PayloadPrinters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (data[0] & 1) {
      cond::deserialize<MixingModuleConfig>(bytes, cond::streamer(), "fuzz payload");
      return 0;
    }
    const std::string path = "/tmp/vexel-fuzz-conditions-" + std::to_string(::getpid()) + ".db";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    {
      cond::ConditionsDatabase db(path, cond::ConditionsDatabase::Mode::ReadOnly);
      for (const auto& tag : db.tags())
        for (const auto& iov : db.iovs(tag.name)) {
          const auto payload = db.payload(iov.payloadHash);
          if (const auto* printer = cond::findPayloadPrinter(payload.objectType))
            (*printer)(payload);
        }
    }
    ::unlink(path.c_str());
  } catch (const vyr::Exception&) {
  }
  return 0;
}
