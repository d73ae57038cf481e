#ifndef RECONSTRUCTION_PARTICLEFLOW_CLEANERS_FLAGNUMBERS_H
#define RECONSTRUCTION_PARTICLEFLOW_CLEANERS_FLAGNUMBERS_H

// Flag numbers name bits of a hit's 32-bit flags word: a number outside 0 .. 31 cannot be
// tested and is refused ("BadConfiguration").

#include <vector>

#include "platform/framework/Exception.h"

namespace pfclustering {
  inline std::vector<int> checkedFlagNumbers(std::vector<int> flags) {
    for (int f : flags)
      if (f < 0 || f >= 32)
        throw vyr::Exception("BadConfiguration")
            << "flag number " << f << " is not a bit of the 32-bit flags word of a hit";
    return flags;
  }
}  // namespace pfclustering

#endif
