/*
 * Defines the worker interface's virtual destructor out of line, in one place.
 */
#include "mixing/workers/MixingWorkerBase.h"

namespace edm {
  MixingWorkerBase::~MixingWorkerBase() = default;
}
