// Fuzz target: the trigger-tower mapping file, read by the tower geometry helper with the
// built-in tower grid. Every input must give a helper or a vyr::Exception naming the file and
// record.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/framework/Exception.h"
#include "platform/framework/ParameterSet.h"
#include "trigger/frontend/towergeometry/VexelTriggerTowerGeometryHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const edm::ParameterSet grid = edm::ParameterSet::fromFile(
      std::string(VEXEL_SOURCE_DIR) + "/trigger/frontend/towergeometry/data/L1TTriggerTowerConfig.json");
  const std::string path = "/tmp/vexel-fuzz-" + std::to_string(::getpid()) + "-towers.txt";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(reinterpret_cast<const char*>(data), size);
  edm::ParameterSet conf = grid;
  conf.addParameter<edm::FileInPath>("L1TTriggerTowerMapping", edm::FileInPath(path));
  try {
    VexelTriggerTowerGeometryHelper helper(conf);
  } catch (const vyr::Exception&) {
  }
  return 0;
}
