// The event-file reader on arbitrary bytes: opening and reading every event must end in an
// error or in products, never in a crash. The bytes pass through a file, as the reader reads.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/eventio/EventFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/vexel-fuzz-event-file-" + std::to_string(::getpid()) + ".vxe";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  try {
    edm::eventio::EventFileChain chain({path});
    edm::EventPrincipal p(&chain.registry(), edm::StreamID(0));
    for (std::size_t i = 0; i < chain.size(); ++i) {
      p.reset(chain.eventID(i));
      chain.readEvent(i, p);
    }
  } catch (const vyr::Exception&) {
  }
  return 0;
}
