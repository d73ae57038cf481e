// Fuzz target: the record reader of the dose-map and SiPM-map files. Every line must be read as a
// record, passed over, or refused with a vyr::Exception naming the file and line.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "digitization/noisemaps/VexelRadiationMap.h"
#include "platform/framework/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    int ints[2];
    double reals[12];
    try {
      VexelRadiationMap::readRecord(line, 2, ints, 12, reals, "fuzz-dose.txt", lineNumber);  // dose map
    } catch (const vyr::Exception&) {
    }
    try {
      VexelRadiationMap::readRecord(line, 1, ints, 1, reals, "fuzz-sipm.txt", lineNumber);  // SiPM map
    } catch (const vyr::Exception&) {
    }
  }
  return 0;
}
