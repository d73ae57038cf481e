#ifndef PLATFORM_DATAFORMATS_VEXFRAMECOLLECTION_H
#define PLATFORM_DATAFORMATS_VEXFRAMECOLLECTION_H

// The digi product: frames of VexDataFrame<DetId, VexSample> sorted by detector id.

#include "platform/dataformats/DetId.h"
#include "platform/dataformats/SortedCollection.h"
#include "platform/dataformats/VexDataFrame.h"
#include "platform/dataformats/VexSample.h"

using VexDigiFrame = VexDataFrame<DetId, VexSample>;
using VexFrameCollection = edm::SortedCollection<VexDataFrame<DetId, VexSample>>;

#endif
