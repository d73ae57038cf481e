#ifndef PLATFORM_DATAFORMATS_GLOBALVECTOR_H
#define PLATFORM_DATAFORMATS_GLOBALVECTOR_H

// A vector in the detector frame, single precision.

#include "platform/dataformats/Vector3DBase.h"

using GlobalVector = Vector3DBase<float, GlobalTag>;

#endif
