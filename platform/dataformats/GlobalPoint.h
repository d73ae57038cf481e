#ifndef PLATFORM_DATAFORMATS_GLOBALPOINT_H
#define PLATFORM_DATAFORMATS_GLOBALPOINT_H

// A point in the detector frame, single precision, cm.

#include "platform/dataformats/Point3DBase.h"

using GlobalPoint = Point3DBase<float, GlobalTag>;

#endif
