// Fuzz target: BDT weight files (XML). Every input must give a forest, whose evaluation then
// gives a finite response, or a vyr::Exception naming the file.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/framework/Exception.h"
#include "platform/mva/BDTForest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const vyr::mva::BDTForest forest = vyr::mva::BDTForest::parse(text, "fuzz.weights.xml");
    for (float x : {0.f, 1.f, -1e3f}) {
      const std::vector<float> input(forest.variables().size(), x);
      if (!std::isfinite(forest.evaluate(input.data())))
        std::abort();  // a loaded forest answers with a number
    }
  } catch (const vyr::Exception&) {
  }
  return 0;
}
