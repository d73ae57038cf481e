// Fuzz target: the trigger geometry's mapping files. The input is the modules mapping file, then
// (after the first '#', when there is one) the links mapping file; the trigger geometry of the
// built-in test detector is built from them. Every input must give a geometry or a
// vyr::Exception naming the file and record.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "platform/framework/Exception.h"
#include "trigger/testing/TriggerGeometryFixtures.h"

namespace {
  std::string scratchFile(const char* name, const std::string& content) {
    const std::string path = "/tmp/vexel-fuzz-" + std::to_string(::getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
  }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto detector = vexel::test::testDetector();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto split = text.find('#');
  vexel::test::TriggerGeometryOptions o;
  o.modules = scratchFile("modules.txt", text.substr(0, split));
  o.links = scratchFile("links.txt", split == std::string::npos ? std::string() : text.substr(split + 1));
  try {
    auto geometry = vexel::test::makeTriggerGeometry(*detector, vexel::test::triggerGeometryConfig(o));
  } catch (const vyr::Exception&) {
  }
  return 0;
}
