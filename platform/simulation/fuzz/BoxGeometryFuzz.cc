// Fuzz target: the test-beam geometry of boxes (JSON). Every input must give a geometry or a
// vyr::Exception naming the file and the entry.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/framework/Exception.h"
#include "platform/simulation/BoxGeometry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    BoxGeometry::fromJsonText(text, "fuzz.json");
  } catch (const vyr::Exception&) {
  }
  return 0;
}
