// Fuzz target: the particle table reader. Every input must give a table or a vyr::Exception
// naming the line.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/framework/Exception.h"
#include "platform/pdt/ParticleDataTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    HepPDT::ParticleDataTable::read(in, "fuzz.txt");
  } catch (const vyr::Exception&) {
  }
  return 0;
}
