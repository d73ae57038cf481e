// Fuzz target: the detector geometry description (JSON). Every input must give a detector
// geometry or a vyr::Exception naming the file and entry.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/framework/Exception.h"
#include "platform/geometry/VexelDetectorGeometry.h"
#include "platform/geometry/VexelGeometryDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    VexelDetectorGeometry detector(
        std::make_shared<const VexelGeometryDescription>(VexelGeometryDescription::parse(text, "fuzz.json")));
  } catch (const vyr::Exception&) {
  }
  return 0;
}
