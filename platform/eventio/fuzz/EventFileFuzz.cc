// The event-file reader on arbitrary bytes: opening and reading every event must end in an
// error or in products, never in a crash. Inputs whose first byte is even are whole files (as the
// corpus files, "VXEVENTS..."), written to a scratch file and read as the reader reads; odd first
// bytes fuzz the stored-product decoding behind the checksums: the second byte picks a stored
// type and the rest are its bytes.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/eventio/EventFile.h"

namespace {
  void readFile(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/vexel-fuzz-event-file-" + std::to_string(::getpid()) + ".vxe";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    edm::eventio::EventFileChain chain({path});
    edm::EventPrincipal p(&chain.registry(), edm::StreamID(0));
    for (std::size_t i = 0; i < chain.size(); ++i) {
      p.reset(chain.eventID(i));
      chain.readEvent(i, p);
    }
  }

  void readProduct(const std::uint8_t* data, std::size_t size) {
    static const auto names = edm::eventio::ProductSerializerRegistry::instance().persistentNames();
    if (size < 2 || names.empty())
      return;
    const auto* s = edm::eventio::ProductSerializerRegistry::instance().find(names[data[1] % names.size()]);
    s->read(reinterpret_cast<const char*>(data + 2), size - 2);
  }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    if (size > 0 && (data[0] & 1))
      readProduct(data, size);
    else
      readFile(data, size);
  } catch (const vyr::Exception&) {
  }
  return 0;
}
